/*
 * Shared helpers for the fact collectors. Identifiers and keys are made canonical on ASCII fast
 * paths, falling back to the Unicode text functions for other text. Texts are split at Unicode
 * line breaks, and a cheap bracket test runs before any JSON parse. ParsedConversation parses the
 * conversation metadata, each message's raw and metadata JSON, and every blob line once, at
 * construction, and hands collectors pointers into that storage. EmbeddedDocuments caches, by
 * string address, the parse of JSON held inside string values and refuses any document that would
 * carry a walk past kMaxJsonDepth.
 */
#include "AppCore/FactExtraction.h"

#include <algorithm>

#include "Platform/UnicodeText.h"

namespace tolva::FactExtraction {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Space plus bytes 0x09 to 0x0D (tab, line feed, vertical tab, form feed, carriage return).
bool isASCIIBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// JSON's own four white-space characters only. A text starting with a form feed therefore fails
// the document test.
bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length in bytes of the line break starting at `i`, or 0 when none starts there.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // Bytes 0x0A to 0x0D are one-byte breaks. C2 85 is the UTF-8 form of U+0085, and E2 80 A8 or
    // A9 are U+2028 and U+2029. The size checks keep a sequence cut off at the end of the text
    // from being read past it.
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 &&
        (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

}  // namespace

std::string canonicalIdentifier(std::string_view text) {
    // Any non-ASCII byte sends the whole text through the Unicode trim and lower-casing. The ASCII
    // path trims ASCII blanks and changes only A to Z.
    if (!isASCII(text)) return text::lowercased(text::trimmed(text));
    std::size_t begin = 0, end = text.size();
    while (begin < end && isASCIIBlank(text[begin])) ++begin;
    while (end > begin && isASCIIBlank(text[end - 1])) --end;
    return asciiLowercased(text.substr(begin, end - begin));
}

CanonicalKey::CanonicalKey(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isASCIIBlank(text[begin])) ++begin;
    while (end > begin && isASCIIBlank(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    // Over 64 bytes after trimming, or any non-ASCII byte, and the key lives in `large_`.
    // Otherwise, "  Model " is stored as "model" in `small_` with `size_` 5.
    if (text.size() > small_.size() || !isASCII(text)) {
        large_ = canonicalIdentifier(text);
        return;
    }
    for (char c : text) small_[size_++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

void CanonicalKey::replace(char from, char to) {
    if (large_) {
        std::replace(large_->begin(), large_->end(), from, to);
    } else {
        // Only the first `size_` bytes of `small_` are live; the rest of the array is never
        // written.
        std::replace(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(size_), from, to);
    }
}

std::string lowercased(std::string_view text) {
    return isASCII(text) ? asciiLowercased(text) : text::lowercased(text);
}

std::string_view trimQuotes(std::string_view text) {
    constexpr std::string_view quotes = "\"'`";
    const std::size_t begin = text.find_first_not_of(quotes);
    if (begin == std::string_view::npos) return {};
    // "\"'abc`" gives "abc", and a text of quotes only gives an empty view. Once `begin` is found,
    // find_last_not_of cannot return npos.
    return text.substr(begin, text.find_last_not_of(quotes) - begin + 1);
}

const std::string* stringMember(const Json& object, std::string_view key) {
    const Json* member = jsonMember(object, key);
    return member && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> firstNonEmptyString(const Json& object,
                                               std::initializer_list<std::string_view> keys) {
    // A key whose member is missing, is not a string, or trims to nothing is skipped, and the
    // search goes on to the next key.
    for (std::string_view key : keys) {
        const std::string* text = stringMember(object, key);
        if (!text) continue;
        std::string trimmed = text::trimmed(*text);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

std::string factID(const std::string& conversationID, const std::optional<std::string>& messageID,
                   AnalyticsFactType factType, std::string_view name, std::string_view suffix) {
    std::string id = conversationID;
    id += ':';
    // Without a message ID the literal "conversation" fills the second slot: ("c1", none, type, "
    // Bash ", "0") gives "c1:conversation:<raw type>:bash:0".
    id += messageID ? *messageID : std::string("conversation");
    id += ':';
    id += rawValue(factType);
    id += ':';
    id += canonicalIdentifier(name);
    id += ':';
    id += suffix;
    return id;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t breakLength = lineBreakLength(text, i);
        if (breakLength == 0) {
            ++i;
            continue;
        }
        // Runs of breaks produce no empty pieces: "a\r\nb" yields "a" and "b", because the CR and
        // the LF each count as a break and nothing lies between them.
        if (i > start) pieces.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

bool mayHoldJsonDocument(std::string_view text) {
    // A UTF-8 byte order mark is skipped before looking at the brackets.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t begin = 0, end = text.size();
    while (begin < end && isJsonBlank(text[begin])) ++begin;
    while (end > begin && isJsonBlank(text[end - 1])) --end;
    // "{}" or "[]" is the shortest possible candidate, so fewer than two bytes cannot qualify.
    if (end - begin < 2) return false;
    const char first = text[begin], last = text[end - 1];
    return (first == '{' && last == '}') || (first == '[' && last == ']');
}

std::optional<Json> parseJSONObject(std::string_view text) {
    if (!mayHoldJsonDocument(text)) return std::nullopt;
    return parseJsonDocument(text);
}

int jsonDepth(const Json& value) {
    if (!value.is_structured()) return 0;
    int deepest = 0;
    // Example: {"a":[1]} has depth 2, one for the object and one for the array.
    for (const Json& child : value) deepest = std::max(deepest, jsonDepth(child));
    return deepest + 1;
}

std::vector<std::string> sortedNames(const std::set<std::string>& names) {
    std::vector<std::string> sorted(names.begin(), names.end());
    // The stable sort starts from the set's byte order, so names the locale compares as equal keep
    // that order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return text::localizedCaseInsensitiveLess(a, b);
    });
    return sorted;
}

ParsedConversation::ParsedConversation(const ConversationRecord& conversation,
                                       const std::vector<MessageRecord>& messages,
                                       const std::vector<RawSourceBlob>& rawBlobs)
    : ParsedConversation(conversation, recordAddresses(messages), recordAddresses(rawBlobs)) {}

ParsedConversation::ParsedConversation(const ConversationRecord& conversation,
                                       const std::vector<const MessageRecord*>& messages,
                                       const std::vector<const RawSourceBlob*>& rawBlobs)
    : conversation_(conversation) {
    if (conversation.rawMetadataJSON) metadata_ = parseJSONObject(*conversation.rawMetadataJSON);

    const auto parseOptional = [](const std::optional<std::string>& text) -> std::optional<Json> {
        return text ? parseJSONObject(*text) : std::nullopt;
    };
    // The reserve is needed, not just an optimisation: `messages_` keeps pointers into
    // `messageJson_`. Without room for two entries per message, a reallocation would leave those
    // pointers dangling.
    messageJson_.reserve(messages.size() * 2);
    messages_.reserve(messages.size());
    for (const MessageRecord* message : messages) {
        // Raw then metadata is pushed for every message, even when absent, so each message owns
        // exactly two entries in turn.
        const std::optional<Json>& raw = messageJson_.emplace_back(parseOptional(message->rawJSON));
        const std::optional<Json>& metadata = messageJson_.emplace_back(parseOptional(message->metadataJSON));
        messages_.push_back({message, raw ? &*raw : nullptr, metadata ? &*metadata : nullptr});
    }

    blobs_.reserve(rawBlobs.size());
    for (const RawSourceBlob* blob : rawBlobs) blobs_.push_back({blob, blobLines(blob->content)});
}

std::vector<Json> blobLines(std::string_view content) {
    std::vector<Json> lines;
    for (std::string_view line : splitLines(content)) {
        if (auto document = parseJSONObject(line)) lines.push_back(std::move(*document));
    }
    return lines;
}

const Json* EmbeddedDocuments::find(const std::string& text, int depth) {
    if (!mayHoldJsonDocument(text)) return nullptr;
    // Cached by address, so each string is parsed only on its first call. Only texts passing
    // mayHoldJsonDocument get an entry, and a failed parse is cached as an absent document.
    auto [entry, inserted] = documents_.try_emplace(&text);
    Embedded& embedded = entry->second;
    if (inserted) {
        embedded.document = parseJsonDocument(text);
        if (embedded.document) embedded.depth = jsonDepth(*embedded.document);
    }
    // The cache keeps only the document's own depth. The caller's `depth` is added on every call,
    // so the same string can be accepted shallow and refused deep.
    if (!embedded.document || depth + embedded.depth > kMaxJsonDepth) return nullptr;
    return &*embedded.document;
}

}  // namespace tolva::FactExtraction
