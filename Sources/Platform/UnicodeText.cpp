/*
 * UTF-8 text operations on top of ICU: validation and sanitising, trimming and blank tests,
 * grapheme counting and slicing, case mapping and folding, NFC normalisation, code-point and
 * locale-aware comparison, and collation sort keys. Most operations take an ASCII fast path.
 * Otherwise they pass the text through wellFormed, so ICU sees valid UTF-8 with ill-formed bytes
 * replaced. The NFC normaliser and the break-iterator prototype are made once per process, while
 * break iterators and collators in use are kept per thread. Every ICU failure becomes an Error
 * through throwIfFailed.
 */
#include "Platform/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "Platform/Error.h"
#include "Platform/Locale.h"

namespace tolva::text {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool isASCII(std::string_view s) {
    std::size_t i = 0;
    uint64_t high = 0;
    // Bytes are ORed together eight at a time and tested for any high bit at the end. memcpy reads
    // each word without assuming alignment, and the tail loop catches a non-ASCII ninth byte.
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        high |= word;
    }
    for (; i < s.size(); ++i) high |= static_cast<uint8_t>(s[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

void throwIfFailed(UErrorCode status, const char* what) {
    // The message is the given label followed by ICU's name for the code.
    if (U_FAILURE(status)) throw Error(std::string(what) + ": " + u_errorName(status));
}

// Text that is valid UTF-8: the input itself, or its sanitised copy in `storage`.
std::string_view wellFormed(std::string_view s, std::string& storage) {
    // The returned view may point into storage, which must outlive it.
    if (isValidUTF8(s)) return s;
    storage = sanitizedUTF8(s);
    return storage;
}

const icu::Normalizer2& nfcNormalizer() {
    // Built once on first use. ICU owns the instance, so only the pointer is kept. If creation
    // throws, the next call tries again.
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
        throwIfFailed(status, "NFC normaliser");
        return instance;
    }();
    return *normalizer;
}

// The NFC form of the text: the input itself when it already is one (no copy), else `storage`.
std::string_view nfcView(std::string_view s, std::string& storage) {
    // ASCII text is always in NFC, so it returns without touching ICU.
    if (isASCII(s)) return s;
    std::string sanitized;
    std::string_view valid = wellFormed(s, sanitized);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& normalizer = nfcNormalizer();
    if (normalizer.isNormalizedUTF8(valid, status) && U_SUCCESS(status)) {
        // Equal data pointers mean no sanitising happened, so the caller's own text is returned
        // uncopied. Otherwise the sanitised copy, already normal, moves into storage.
        if (valid.data() == s.data()) return s;
        storage = std::move(sanitized);
        return storage;
    }
    // The sink appends, so storage is emptied first. status is reset because the quick check may
    // have left it set.
    storage.clear();
    status = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&storage, static_cast<int32_t>(valid.size()));
    normalizer.normalizeUTF8(0, valid, sink, nullptr, status);
    throwIfFailed(status, "NFC normalisation");
    return storage;
}

// ---- Grapheme clusters ----

// Each thread clones the prototype once: creating a character break iterator loads rules, cloning
// only copies state.
icu::BreakIterator& threadBreakIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        throwIfFailed(status, "Character break iterator");
        return iterator;
    }();
    // Each thread gets its own clone on first use, so iterator state is never shared between
    // threads.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(prototype->clone());
    return *iterator;
}

// Walks cluster boundaries forward or backward from a known boundary. Between two ASCII
// characters there is always a boundary except inside CR LF, so ASCII stretches are stepped by
// hand and the break iterator only sees the neighbourhood of non-ASCII text.
class GraphemeWalker {
public:
    GraphemeWalker(std::string_view s, std::size_t position) : s_(s), position_(position) {}
    ~GraphemeWalker() {
        if (opened_) utext_close(&text_);
    }
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    std::size_t position() const { return position_; }

    // Moves to the next boundary; false at the end of the text.
    bool next() {
        const std::size_t n = s_.size();
        if (position_ >= n) return false;
        const unsigned char c = s_[position_];
        // The fast path also needs the following byte to be ASCII, because a following combining
        // mark would join this character's cluster.
        const bool nextIsASCII = position_ + 1 == n || static_cast<unsigned char>(s_[position_ + 1]) < 0x80;
        if (c < 0x80 && nextIsASCII) {
            // CR LF is the one ASCII pair that forms a single cluster, so it is stepped as two
            // bytes. In a, CR, LF, b, the walker moves from position 1 to 3.
            position_ += (c == '\r' && position_ + 1 < n && s_[position_ + 1] == '\n') ? 2 : 1;
            return true;
        }
        icu::BreakIterator& it = iterator();
        // When the shared iterator already stands at position_, next() continues from there.
        // Otherwise following() seeks, for example after an ASCII stretch stepped by hand.
        const int32_t boundary = it.current() == static_cast<int32_t>(position_)
                                     ? it.next()
                                     : it.following(static_cast<int32_t>(position_));
        // DONE comes only past the last boundary, so it maps to the end of the text.
        position_ = boundary == icu::BreakIterator::DONE ? n : static_cast<std::size_t>(boundary);
        return true;
    }

    // Moves to the previous boundary; false at the start of the text.
    bool previous() {
        if (position_ == 0) return false;
        const unsigned char c = s_[position_ - 1];
        const bool beforeIsASCII = position_ == 1 || static_cast<unsigned char>(s_[position_ - 2]) < 0x80;
        if (c < 0x80 && beforeIsASCII) {
            // An LF that follows a CR steps back over both bytes, keeping the pair one cluster.
            position_ -= (c == '\n' && position_ >= 2 && s_[position_ - 2] == '\r') ? 2 : 1;
            return true;
        }
        icu::BreakIterator& it = iterator();
        const int32_t boundary = it.current() == static_cast<int32_t>(position_)
                                     ? it.previous()
                                     : it.preceding(static_cast<int32_t>(position_));
        // DONE maps to the start of the text.
        position_ = boundary == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(boundary);
        return true;
    }

private:
    icu::BreakIterator& iterator() {
        icu::BreakIterator& it = threadBreakIterator();
        // The walker's text is opened and set on the per-thread iterator only on first need, so a
        // walk that stays in ASCII stretches never touches ICU. The UText reads the bytes in place
        // and is closed by the destructor.
        if (!opened_) {
            UErrorCode status = U_ZERO_ERROR;
            utext_openUTF8(&text_, s_.data(), static_cast<int64_t>(s_.size()), &status);
            it.setText(&text_, status);
            throwIfFailed(status, "Grapheme clusters");
            opened_ = true;
        }
        return it;
    }

    std::string_view s_;
    std::size_t position_;
    UText text_ = UTEXT_INITIALIZER;
    bool opened_ = false;
};

void checkIndexable(std::string_view s) {
    // Break iterators index with 32-bit integers.
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) throw Error("Text too long to segment");
}

// ---- Collation ----

bool standsForRoot(const std::string& id) {
    return id.empty() || id == "C" || id == "POSIX" || id == "en_US_POSIX";
}

// C and POSIX become ICU's en_US_POSIX, whose collation orders "B" before "a" even at secondary
// strength; the root collation ignores case as a case-insensitive comparison must.
std::unique_ptr<icu::Collator> makeCollator(const std::string& localeID) {
    icu::Locale locale = standsForRoot(localeID) ? icu::Locale::getRoot() : icu::Locale(localeID.c_str());
    // A locale ICU marks bogus, or one that still resolves to en_US_POSIX, also falls back to the
    // root.
    if (locale.isBogus() || std::string_view(locale.getName()) == "en_US_POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // When no collator can be made for the locale, the root one is tried before giving up.
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        throwIfFailed(status, "Collator");
    }
    // Secondary strength ignores case but keeps accents: "a" equals "A", while "a" and "á" differ.
    collator->setStrength(icu::Collator::SECONDARY);
    // With normalisation on, canonically equivalent spellings, such as a precomposed and a
    // decomposed accented letter, compare equal.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    throwIfFailed(status, "Collator");
    return collator;
}

// One collator per thread (collators are not thread-safe), rebuilt when the locale is pinned anew.
icu::Collator& threadCollator() {
    thread_local locale::PerThreadCache<icu::Collator> cache;
    // The lambda builds a collator for whatever locale is current when it runs.
    return cache.get([] { return makeCollator(locale::currentLocaleID()); });
}

// ---- Case mapping ----

using CaseMapFunction = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                                 UErrorCode&);

void appendCaseMapped(CaseMapFunction map, std::string_view s, std::string& out) {
    // An empty piece adds nothing. lowercased() passes one whenever a sigma starts the text or two
    // sigmas are adjacent.
    if (s.empty()) return;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale id selects ICU's root case mapping, and 0 the default options. The output
    // is appended to out.
    map("", 0, s, sink, nullptr, status);
    throwIfFailed(status, "Case mapping");
}

std::string asciiMapped(std::string_view s, char from, char to, int delta) {
    std::string out(s);
    for (char& c : out) {
        // With 'A', 'Z' and +32, "Hello" becomes "hello". Bytes outside the range are kept.
        if (c >= from && c <= to) c = static_cast<char>(c + delta);
    }
    return out;
}

}  // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // ASCII white space is the space and 0x09–0x0D: tab, line feed, vertical tab, form feed and
    // carriage return.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    // U+0085 is a control character by category, so it is matched before the category test.
    if (c == 0x85) return true;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    // Only separators count: U+00A0 (Zs) is white space, while U+200B (Cf) is not.
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimmed(std::string_view s) { return std::string(trimmedView(s)); }

std::string_view trimmedView(std::string_view s) {
    const uint8_t* p = bytes(s);
    const int64_t n = static_cast<int64_t>(s.size());
    int64_t start = 0;
    while (start < n) {
        int64_t next = start;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        // An ill-formed byte stops trimming, so it stays in the result.
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        start = next;
    }
    int64_t end = n;
    while (end > start) {
        // Back over continuation bytes to the lead byte, then read forward: the code point must
        // end exactly where the text does.
        int64_t lead = end - 1;
        while (lead > start && end - lead < 4 && U8_IS_TRAIL(p[lead])) --lead;
        // lead moves at most three bytes back and never below start; a three-byte space at the end
        // puts lead at end - 3. A stray continuation byte fails the next != end test and stops the
        // scan.
        int64_t next = lead;
        UChar32 c;
        U8_NEXT(p, next, end, c);
        if (c < 0 || next != end || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
        end = lead;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isBlank(std::string_view s) {
    const uint8_t* p = bytes(s);
    const int64_t n = static_cast<int64_t>(s.size());
    for (int64_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // Empty text is blank, and any ill-formed byte makes a text not blank.
        if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) return false;
    }
    return true;
}

std::size_t graphemeCount(std::string_view s) {
    if (isASCII(s)) {
        std::size_t count = s.size();
        // Each ASCII byte is a cluster, except that CR LF counts once: a, CR, LF, b gives 4 - 1 =
        // 3.
        for (std::size_t i = 1; i < s.size(); ++i) count -= (s[i - 1] == '\r' && s[i] == '\n');
        return count;
    }
    // Oversized texts are refused before any 32-bit offset is formed.
    checkIndexable(s);
    GraphemeWalker walker(s, 0);
    std::size_t count = 0;
    while (walker.next()) ++count;
    return count;
}

std::string prefixGraphemes(std::string_view s, std::size_t count) {
    // A cluster takes at least one byte, so a count of at least the byte length takes the whole
    // text. A count of 0 returns an empty string.
    if (count >= s.size()) return std::string(s);
    checkIndexable(s);
    GraphemeWalker walker(s, 0);
    // Stops early at the end of the text, so the prefix never runs past it.
    for (std::size_t i = 0; i < count && walker.next(); ++i) {
    }
    return std::string(s.substr(0, walker.position()));
}

std::string suffixGraphemes(std::string_view s, std::size_t count) {
    if (count >= s.size()) return std::string(s);
    checkIndexable(s);
    GraphemeWalker walker(s, s.size());
    // Walks back from the end, and the result starts at the count-th boundary before it.
    for (std::size_t i = 0; i < count && walker.previous(); ++i) {
    }
    return std::string(s.substr(walker.position()));
}

// Σ is the one letter whose root lower-casing depends on its neighbours (final sigma); mapping it
// on its own keeps every code point's mapping independent of context.
std::string lowercased(std::string_view s) {
    if (isASCII(s)) return asciiMapped(s, 'A', 'Z', 'a' - 'A');
    std::string storage;
    std::string_view text = wellFormed(s, storage);
    static constexpr std::string_view kCapitalSigma = "\xCE\xA3";
    static constexpr std::string_view kSmallSigma = "\xCF\x83";
    std::string out;
    out.reserve(text.size());
    for (std::size_t start = 0;;) {
        // find gives npos when no sigma remains. substr then takes the rest, and the loop ends
        // after mapping it.
        const std::size_t sigma = text.find(kCapitalSigma, start);
        appendCaseMapped(&icu::CaseMap::utf8ToLower, text.substr(start, sigma - start), out);
        if (sigma == std::string_view::npos) break;
        out += kSmallSigma;
        start = sigma + kCapitalSigma.size();
    }
    return out;
}

std::string caseFolded(std::string_view s) {
    // For ASCII, default case folding and lower-casing agree, so the same byte map serves.
    if (isASCII(s)) return asciiMapped(s, 'A', 'Z', 'a' - 'A');
    std::string storage;
    std::string_view text = wellFormed(s, storage);
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    // Full folding may change the length, so the text size is only the sink's first capacity hint.
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, text, sink, nullptr, status);
    throwIfFailed(status, "Case folding");
    return out;
}

std::string uppercased(std::string_view s) {
    if (isASCII(s)) return asciiMapped(s, 'a', 'z', 'A' - 'a');
    std::string storage;
    std::string_view text = wellFormed(s, storage);
    std::string out;
    out.reserve(text.size());
    appendCaseMapped(&icu::CaseMap::utf8ToUpper, text, out);
    return out;
}

std::string nfc(std::string_view s) {
    std::string storage;
    return std::string(nfcView(s, storage));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Both texts are compared as bytes in NFC form, so canonically equivalent spellings with
    // different bytes give 0.
    return codePointCompare(a, b) == 0;
}

// UTF-8 byte order is code-point order, so the canonical forms compare as bytes.
int codePointCompare(std::string_view a, std::string_view b) {
    std::string storageA, storageB;
    // Each side keeps its own storage, because both views must stay alive until compare() returns.
    return nfcView(a, storageA).compare(nfcView(b, storageB));
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    // The collator finds "" equal to ignorable text such as U+200B; the empty text sorts first.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
    // Identical bytes compare equal without the collator.
    if (a == b) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // compareUTF8 returns UCOL_LESS, UCOL_EQUAL or UCOL_GREATER, which are -1, 0 and 1.
    const UCollationResult result = threadCollator().compareUTF8(a, b, status);
    throwIfFailed(status, "Collation");
    return static_cast<int>(result);
}

std::string localizedCaseInsensitiveSortKey(std::string_view s) {
    if (s.empty()) return {};  // before every other key, as the comparison orders it
    checkIndexable(s);
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    icu::Collator& collator = threadCollator();
    // 64 bytes are tried first. getSortKey returns the full length it needs, terminating zero
    // included, and a second call fills a buffer of that size.
    std::string key(64, '\0');
    int32_t length =
        collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    if (length <= 0) throw Error("Collation: no sort key");
    // A length of 10 leaves a 9-byte key.
    key.resize(static_cast<std::size_t>(length - 1));  // without the terminating zero byte
    return key;
}

bool isValidUTF8(std::string_view s) {
    const uint8_t* p = bytes(s);
    const int64_t n = static_cast<int64_t>(s.size());
    for (int64_t i = 0; i < n;) {
        // ASCII bytes are skipped without decoding. U8_NEXT rejects overlong forms, surrogates and
        // values above U+10FFFF.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// U8_NEXT steps over one maximal ill-formed subpart at a time, so each gets one U+FFFD.
std::string sanitizedUTF8(std::string_view s) {
    if (isValidUTF8(s)) return std::string(s);
    const uint8_t* p = bytes(s);
    const int64_t n = static_cast<int64_t>(s.size());
    std::string out;
    // Slack for replacements, which can be longer than the bytes they stand for.
    out.reserve(s.size() + 8);
    for (int64_t i = 0; i < n;) {
        const int64_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // a, 0xFF, b becomes a, kReplacementCharacter, b.
        if (c < 0)
            out += kReplacementCharacter;
        else
            out.append(s.data() + start, static_cast<std::size_t>(i - start));
    }
    return out;
}

bool hasASCIILiteralAt(std::string_view text, std::size_t at, std::string_view lowerLiteral) {
    // at is checked first, so size - at cannot wrap. The literal must be lower-case, because only
    // the text's bytes are lowered: text "SELECT x" at 0 with literal "select" gives true.
    if (at > text.size() || text.size() - at < lowerLiteral.size()) return false;
    for (std::size_t i = 0; i < lowerLiteral.size(); ++i) {
        const char c = text[at + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerLiteral[i]) return false;
    }
    return true;
}

}  // namespace tolva::text
