/*
 * Implements Regex on ICU. Each call converts the UTF-8 text to UTF-16, with every ill-formed
 * subpart becoming U+FFFD, and builds a Scan holding that copy and a fresh matcher. Match
 * boundaries are mapped back to byte offsets by OffsetMapper. The compiled pattern in Regex::Impl
 * is only read by calls, while a Subject keeps one converted text so countMatches can skip the
 * conversion. toUTF16 and OffsetMapper must decode byte for byte alike, so that a UTF-16 offset
 * counted by one lands where the other began a character.
 */
#include "Platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "Platform/Error.h"

namespace tolva {
namespace {

// UTF-16 copy of the text; each ill-formed UTF-8 subpart becomes one U+FFFD, exactly as
// OffsetMapper reads it back.
icu::UnicodeString toUTF16(std::string_view text) {
    // ICU offsets are int32_t, and a UTF-16 copy never has more units than the text has bytes, so
    // this bound keeps every offset representable.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw Error("Text too long for a regular expression");
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const int64_t n = static_cast<int64_t>(text.size());
    icu::UnicodeString result;
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    char16_t* buffer = result.getBuffer(static_cast<int32_t>(std::max<int64_t>(n, 1)));
    if (!buffer) throw Error("Out of memory for a regular expression");
    int32_t length = 0;
    // An ASCII byte is one unit. Otherwise U8_NEXT_OR_FFFD moves i past a whole sequence, or past
    // one ill-formed subpart, and U16_APPEND_UNSAFE writes 1 or 2 units with no bounds check,
    // relying on the capacity above.
    for (int64_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            buffer[length++] = p[i++];
            continue;
        }
        UChar32 c;
        U8_NEXT_OR_FFFD(p, i, n, c);
        U16_APPEND_UNSAFE(buffer, length, c);
    }
    // The string cannot be used between getBuffer and releaseBuffer; releaseBuffer sets its length
    // to the units written.
    result.releaseBuffer(length);
    return result;
}

// Maps UTF-16 offsets of the converted text back to byte offsets of the UTF-8 text. Offsets asked
// for in increasing order cost one pass over the text in all; a step back restarts from the start.
class OffsetMapper {
public:
    // utf8_ and utf16_ always mark the same character boundary, starting at 0/0.
    explicit OffsetMapper(std::string_view text)
        : bytes_(reinterpret_cast<const uint8_t*>(text.data())), size_(static_cast<int64_t>(text.size())) {}

    // Example: for the bytes C3 A9 21 ("é!"), offset 1 gives byte 2 and offset 2 gives byte 3. An
    // offset past the end stops at the text's size.
    std::size_t toUTF8(int32_t utf16Offset) {
        if (utf16Offset < utf16_) {
            utf8_ = 0;
            utf16_ = 0;
        }
        while (utf16_ < utf16Offset && utf8_ < size_) {
            if (bytes_[utf8_] < 0x80) {
                ++utf8_;
                ++utf16_;
                continue;
            }
            UChar32 c;
            U8_NEXT_OR_FFFD(bytes_, utf8_, size_, c);
            utf16_ += U16_LENGTH(c);
        }
        return static_cast<std::size_t>(utf8_);
    }

private:
    const uint8_t* bytes_;
    int64_t size_;
    int64_t utf8_ = 0;
    int32_t utf16_ = 0;
};

// One call's matcher with the UTF-16 text it reads: ICU's matcher keeps a reference to its input,
// so the two must live and die together.
class Scan {
public:
    Scan(const icu::RegexPattern& pattern, std::string_view text)
        : text_(text), utf16_(toUTF16(text)), mapper_(text) {
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(utf16_, status));
        if (U_FAILURE(status) || !matcher_)
            throw Error(std::string("Regular expression: ") + u_errorName(status));
    }

    icu::RegexMatcher& matcher() { return *matcher_; }

    // Next match, left to right. Running out of backtracking memory on hostile text ends the scan
    // like the absence of further matches.
    bool find() {
        UErrorCode status = U_ZERO_ERROR;
        // A find that fails with an error status (such as a backtracking limit) counts as no
        // further match.
        return matcher_->find(status) && U_SUCCESS(status);
    }

    Regex::Match currentMatch() {
        // groupCount() leaves out group 0, the whole match, hence the + 1.
        const int32_t groupCount = matcher_->groupCount() + 1;
        Regex::Match match;
        match.groups.resize(groupCount);
        match.starts.assign(groupCount, std::string::npos);
        match.ends.assign(groupCount, std::string::npos);
        // Map the boundaries in increasing order so the mapper walks forward only.
        boundaries_.clear();
        for (int32_t g = 0; g < groupCount; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            const int32_t start = matcher_->start(g, status);
            const int32_t end = matcher_->end(g, status);
            // A group that did not take part reports start -1. It keeps npos in starts and ends,
            // and its entry in groups stays empty.
            if (U_FAILURE(status) || start < 0) continue;
            // These pointers into match.starts and match.ends stay valid because both vectors were
            // sized above and are not resized before the mapping loop.
            boundaries_.push_back({start, &match.starts[g]});
            boundaries_.push_back({end, &match.ends[g]});
        }
        // Group 1 can end before group 0 does, so unsorted offsets would step back and make the
        // mapper restart from byte 0.
        std::sort(boundaries_.begin(), boundaries_.end(),
                  [](const Boundary& a, const Boundary& b) { return a.utf16 < b.utf16; });
        for (const Boundary& boundary : boundaries_) *boundary.slot = mapper_.toUTF8(boundary.utf16);
        for (int32_t g = 0; g < groupCount; ++g) {
            if (match.starts[g] == std::string::npos) continue;
            // The slice is taken from the UTF-8 text, so invalid bytes come through as given, not
            // as U+FFFD.
            match.groups[g] = std::string(text_.substr(match.starts[g], match.ends[g] - match.starts[g]));
        }
        return match;
    }

private:
    struct Boundary {
        int32_t utf16;
        std::size_t* slot;
    };

    std::string_view text_;
    icu::UnicodeString utf16_;
    // Declared after utf16_, so the matcher is destroyed before the text it references.
    std::unique_ptr<icu::RegexMatcher> matcher_;
    OffsetMapper mapper_;
    // Kept as a member so its capacity is reused from one match to the next.
    std::vector<Boundary> boundaries_;
};

// Default Options give 0, which means ICU's defaults.
uint32_t flags(const Regex::Options& options) {
    uint32_t result = 0;
    if (options.caseInsensitive) result |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineSeparators) result |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) result |= UREGEX_MULTILINE;
    return result;
}

}  // namespace

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

struct Regex::Subject::Impl {
    icu::UnicodeString utf16;
};

// The conversion happens once here. The Subject keeps only the UTF-16 copy, not the view.
Regex::Subject::Subject(std::string_view text) : impl_(std::make_unique<Impl>(Impl{toUTF16(text)})) {}
Regex::Subject::~Subject() = default;
Regex::Subject::Subject(Subject&&) noexcept = default;
Regex::Subject& Regex::Subject::operator=(Subject&&) noexcept = default;

Regex::Regex(std::string_view pattern) : Regex(pattern, Options{}) {}

Regex::Regex(std::string_view pattern, Options options) : impl_(std::make_unique<Impl>()) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(source, flags(options), parseError, status));
    if (U_FAILURE(status) || !impl_->pattern) {
        throw Error("Invalid regular expression \"" + std::string(pattern) + "\": " + u_errorName(status));
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    Scan scan(*impl_->pattern, text);
    std::vector<Match> matches;
    while (scan.find()) matches.push_back(scan.currentMatch());
    return matches;
}

std::size_t Regex::countMatches(const Subject& text) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the Subject's UTF-16 copy directly. No offsets are mapped, since only the
    // count is needed.
    std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(text.impl_->utf16, status));
    if (U_FAILURE(status) || !matcher) throw Error(std::string("Regular expression: ") + u_errorName(status));
    std::size_t count = 0;
    // Running out of backtracking memory ends the count as it ends allMatches.
    while (matcher->find(status) && U_SUCCESS(status)) ++count;
    return count;
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    Scan scan(*impl_->pattern, text);
    if (!scan.find()) return std::nullopt;
    return scan.currentMatch();
}

bool Regex::search(std::string_view text) const {
    Scan scan(*impl_->pattern, text);
    return scan.find();
}

bool Regex::matchesWhole(std::string_view text) const {
    Scan scan(*impl_->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    // matches() needs the match to span the whole input, whereas find() accepts any substring.
    return scan.matcher().matches(status) && U_SUCCESS(status);
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    Scan scan(*impl_->pattern, text);
    // With no match, a copy of the input is returned without building any UTF-16 result.
    if (!scan.find()) return std::string(text);
    const icu::UnicodeString replacementText = toUTF16(replacement);
    icu::UnicodeString result;
    do {
        UErrorCode status = U_ZERO_ERROR;
        // Copies the text between the previous match and this one, then the replacement with its
        // group references expanded. It must follow a successful find and come before the next
        // one.
        scan.matcher().appendReplacement(result, replacementText, status);
        if (U_FAILURE(status)) {
            throw Error("Invalid replacement \"" + std::string(replacement) + "\": " + u_errorName(status));
        }
    } while (scan.find());
    // Adds the text after the last match.
    scan.matcher().appendTail(result);
    std::string out;
    out.reserve(text.size());
    result.toUTF8String(out);
    return out;
}

}  // namespace tolva
