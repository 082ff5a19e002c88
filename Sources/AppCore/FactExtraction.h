#pragma once
// What every fact collector shares, internal to the fact extractor: the canonical form of names
// and keys, the reading of source JSON (each text parsed once per extraction and shared by every
// collector) and the order of name lists.
#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AppCore/AnalyticsFact.h"
#include "Platform/Json.h"

namespace tolva::FactExtraction {

// Trimmed of Unicode white space and line breaks, then lower-cased code point by code point.
// ASCII text takes a fast path.
std::string canonicalIdentifier(std::string_view text);
// Lower-cased code point by code point (no trimming); ASCII text takes a fast path.
std::string lowercased(std::string_view text);

// The text without double quotes, single quotes and backticks at either end.
std::string_view trimQuotes(std::string_view text);

// The member's text when the object has the key and its value is a string.
const std::string* stringMember(const Json& object, std::string_view key);
// The first of the keys whose text, trimmed, is not empty: that trimmed text.
std::optional<std::string> firstNonEmptyString(const Json& object,
                                               std::initializer_list<std::string_view> keys);

// The canonical form of a JSON key or other short text. ASCII texts of up to 64 bytes (nearly
// every key) are kept in place, so a walk allocates nothing per key.
class CanonicalKey {
public:
    explicit CanonicalKey(std::string_view text);
    std::string_view view() const {
        return large_ ? std::string_view(*large_) : std::string_view(small_.data(), size_);
    }
    // Replaces every `from` with `to`.
    void replace(char from, char to);

private:
    std::array<char, 64> small_;
    std::size_t size_ = 0;
    std::optional<std::string> large_;
};

// "<conversation>:<message or "conversation">:<fact type>:<canonical name>:<suffix>".
std::string factID(const std::string& conversationID, const std::optional<std::string>& messageID,
                   AnalyticsFactType factType, std::string_view name, std::string_view suffix);

// The non-empty pieces of a text split at every line break (U+000A–U+000D, U+0085, U+2028,
// U+2029); pieces are not trimmed.
std::vector<std::string_view> splitLines(std::string_view text);

// Can the text be a JSON document whose top level is an object or an array? A cheap test on its
// first and last non-blank characters, so most texts are never handed to the parser.
bool mayHoldJsonDocument(std::string_view text);
// The text as one JSON document whose top level is an object or an array; absent otherwise.
std::optional<Json> parseJSONObject(std::string_view text);

// Number of containers on the deepest path of a value (a scalar has depth 0).
int jsonDepth(const Json& value);

// A name set's members in the current locale's case-insensitive order (stable; names that
// compare equal keep the set's byte order).
std::vector<std::string> sortedNames(const std::set<std::string>& names);

// The JSON documents held in string values of documents being walked, each string parsed at most
// once. Strings are remembered by address: the documents they lie in must stay alive, unchanged,
// until `clear`. Not thread-safe.
class EmbeddedDocuments {
public:
    // The document a JSON string value holds, when it holds one and walking it from `depth`
    // enclosing containers stays within kMaxJsonDepth; deeper documents count as not JSON, so no
    // walk nests deeper than the platform's cap.
    const Json* find(const std::string& text, int depth);
    // Forgets every document (before the values walked so far go).
    void clear() { documents_.clear(); }

private:
    struct Embedded {
        std::optional<Json> document;
        int depth = 0;
    };
    std::unordered_map<const std::string*, Embedded> documents_;
};

// The address of each record, in order.
template <class Record>
std::vector<const Record*> recordAddresses(const std::vector<Record>& records) {
    std::vector<const Record*> result;
    result.reserve(records.size());
    for (const Record& record : records) result.push_back(&record);
    return result;
}

// One message with its JSON texts parsed (null pointers for absent or unreadable texts).
struct ParsedMessage {
    const MessageRecord* record = nullptr;
    const Json* raw = nullptr;
    const Json* metadata = nullptr;
};

// One raw blob with the JSON documents of its lines, in line order.
struct ParsedBlob {
    const RawSourceBlob* record = nullptr;
    std::vector<Json> lines;
};

// The JSON documents of a blob's text, one for each piece between line breaks (splitLines) that
// holds a JSON object or array, in order.
std::vector<Json> blobLines(std::string_view content);

// One conversation's JSON, parsed once and shared by every collector. Holds pointers into the
// records it was built from, which must outlive it. Not thread-safe: one per extraction.
class ParsedConversation {
public:
    ParsedConversation(const ConversationRecord& conversation, const std::vector<MessageRecord>& messages,
                       const std::vector<RawSourceBlob>& rawBlobs);
    ParsedConversation(const ConversationRecord& conversation,
                       const std::vector<const MessageRecord*>& messages,
                       const std::vector<const RawSourceBlob*>& rawBlobs);
    ParsedConversation(const ParsedConversation&) = delete;
    ParsedConversation& operator=(const ParsedConversation&) = delete;

    const ConversationRecord& conversation() const { return conversation_; }
    const Json* metadata() const { return metadata_ ? &*metadata_ : nullptr; }
    const std::vector<ParsedMessage>& messages() const { return messages_; }
    const std::vector<ParsedBlob>& blobs() const { return blobs_; }

    // The documents held in strings of this object's documents (EmbeddedDocuments::find).
    const Json* embeddedDocument(const std::string& text, int depth) const {
        return embedded_.find(text, depth);
    }
    EmbeddedDocuments& embedded() const { return embedded_; }

private:
    const ConversationRecord& conversation_;
    std::optional<Json> metadata_;
    std::vector<std::optional<Json>> messageJson_;  // raw and metadata of each message, in turn
    std::vector<ParsedMessage> messages_;
    std::vector<ParsedBlob> blobs_;
    mutable EmbeddedDocuments embedded_;
};

// Calls `visit(object, depth)` for every object in the value and below it, also inside JSON
// documents held in strings; `depth` counts the containers that enclose the value.
template <class Visit>
void forEachObject(EmbeddedDocuments& embedded, const Json& value, int depth, Visit&& visit) {
    if (value.is_string()) {
        if (const Json* document = embedded.find(value.get_ref<const std::string&>(), depth)) {
            forEachObject(embedded, *document, depth, visit);
        }
        return;
    }
    if (!value.is_structured()) return;
    if (value.is_object()) visit(value, depth);
    for (const Json& child : value) forEachObject(embedded, child, depth + 1, visit);
}

}  // namespace tolva::FactExtraction
