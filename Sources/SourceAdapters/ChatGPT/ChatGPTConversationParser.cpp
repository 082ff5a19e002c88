#include "SourceAdapters/ChatGPT/ChatGPTConversationParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/WebChatSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"

namespace tolva::ChatGPTConversationParser {

namespace {

constexpr SourceKind kKind = SourceKind::chatgpt;
constexpr std::size_t kTitleCharacters = 100;

std::optional<ConversationRole> namedRole(const Json& object) {
    const auto word = jsonString(object, "role");
    return word ? enumFromRaw<ConversationRole>(*word) : std::nullopt;
}

// A part's text: a part that is text, or the "text" of a part object (a transcript); an image or
// file part has none.
std::optional<std::string> partText(const Json& part) {
    if (part.is_string()) return part.get<std::string>();
    return part.is_object() ? jsonString(part, "text") : std::nullopt;
}

// A content object's text: the texts of its parts joined by a blank line when it has parts, else
// the text of its other members. Its "content_type" names what kind of content it is and is never
// part of its text.
std::string contentText(const Json* content) {
    if (!content || !content->is_object()) return AdapterSupport::extractText(content);
    if (const Json* parts = jsonMember(*content, "parts"); parts && parts->is_array()) {
        std::string joined;
        for (const Json& part : *parts) {
            const auto piece = partText(part);
            if (!piece || text::isBlank(*piece)) continue;
            if (!joined.empty()) joined += "\n\n";
            joined += *piece;
        }
        return joined;
    }
    Json members = *content;
    members.erase("content_type");
    return AdapterSupport::extractText(members);
}

// ChatGPT marks places in a reply with private-use characters: U+E200 opens a reference (to search
// results, files, images), U+E202 separates its parts and U+E201 closes it; U+E203 and U+E204
// bracket the passage a citation supports. A reference ("cite", "turn0search1") means something
// only to ChatGPT's own display and is no word of the reply.
constexpr std::string_view kChatGPTMarkerLead = "\xEE\x88";  // U+E200 to U+E23F in UTF-8
constexpr int kReferenceOpen = 0;                            // U+E200
constexpr int kReferenceClose = 1;                           // U+E201
constexpr int kLastMarker = 6;                               // U+E206

// Which marker (U+E200 plus the number) stands at `at`; -1 when none does.
int chatGPTMarkerAt(std::string_view text, std::size_t at) {
    if (at + 3 > text.size() || text.compare(at, 2, kChatGPTMarkerLead) != 0) return -1;
    const int marker = static_cast<unsigned char>(text[at + 2]) - 0x80;
    return marker >= 0 && marker <= kLastMarker ? marker : -1;
}

// Where the reference opened before `from` closes; npos when its line ends, or another reference
// opens, first: its opening character is a stray then.
std::size_t chatGPTReferenceClose(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find_first_of("\n\xEE", from); at != std::string_view::npos;
         at = text.find_first_of("\n\xEE", at + 1)) {
        if (text[at] == '\n') return std::string_view::npos;
        const int marker = chatGPTMarkerAt(text, at);
        if (marker == kReferenceClose) return at;
        if (marker == kReferenceOpen) return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Whether a word could have ended just before `at`: the text ends there, or white space or closing
// punctuation follows.
bool endsChatGPTWordAt(std::string_view text, std::size_t at) {
    return at == text.size() || std::string_view(" \t\r\n.,;:!?)]").find(text[at]) != std::string_view::npos;
}

// The text without ChatGPT's markers: each whole reference taken out (with the spaces before it
// when nothing of its sentence follows), and every other marker character dropped.
std::string withoutChatGPTMarkers(std::string text) {
    if (text.find(kChatGPTMarkerLead) == std::string::npos) return text;
    std::string kept;
    kept.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const int marker = chatGPTMarkerAt(text, at);
        if (marker < 0) {
            kept += text[at++];
            continue;
        }
        at += 3;
        if (marker != kReferenceOpen) continue;
        const std::size_t close = chatGPTReferenceClose(text, at);
        if (close == std::string::npos) continue;
        at = close + 3;
        if (endsChatGPTWordAt(text, at)) {
            while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t')) kept.pop_back();
        }
    }
    return kept;
}

std::string messageText(const Json& message) {
    return text::trimmed(withoutChatGPTMarkers(contentText(jsonMember(message, "content"))));
}

std::string contentTypeOf(const Json& message) {
    const Json* content = jsonMember(message, "content");
    return content && content->is_object() ? jsonString(*content, "content_type").value_or("") : "";
}

// Context ChatGPT puts before the dialogue without showing it: the person's custom instructions
// ("user_editable_context"), what it remembers of them ("model_editable_context"), or any message
// it marks as hidden.
bool isHiddenContext(const Json& message, std::string_view contentType) {
    if (contentType == "user_editable_context" || contentType == "model_editable_context") return true;
    const Json* metadata = jsonMember(message, "metadata");
    return metadata && metadata->is_object() &&
           jsonBool(*metadata, "is_visually_hidden_from_conversation").value_or(false);
}

// A reply addressed to a tool ("web", "python", …) rather than to everyone ("all") is a call.
bool isAddressedToTool(const Json& message) {
    const auto recipient = jsonString(message, "recipient");
    return recipient && !recipient->empty() && *recipient != "all";
}

// What a message is besides the dialogue: a tool's call or its result, or hidden set-up context;
// null for dialogue.
const char* chatGPTActivityKind(const Json& message, ConversationRole role) {
    if (role == ConversationRole::tool) return TolvaTranscriptMetadata::toolResult;
    const std::string contentType = contentTypeOf(message);
    if (role == ConversationRole::assistant && (contentType == "code" || isAddressedToTool(message)))
        return TolvaTranscriptMetadata::toolCall;
    if (isHiddenContext(message, contentType)) return TolvaTranscriptMetadata::setup;
    return nullptr;
}

// A message read: its text (empty for none), its role (set-up context is the system's, whoever
// ChatGPT names as its author) and its metadata: the activity kind, and the model that wrote it
// ("metadata.model_slug") under the name the model figures read.
struct ReadMessage {
    std::string text;
    ConversationRole role = ConversationRole::unknown;
    std::optional<std::string> metadataJSON;
    bool isSetup = false;
};

ReadMessage readChatGPTMessage(const Json& message) {
    ReadMessage read;
    read.text = messageText(message);
    if (read.text.empty()) return read;
    read.role = roleForChatGPTMessage(message);
    const char* kind = chatGPTActivityKind(message, read.role);
    read.isSetup = kind && std::string_view(kind) == TolvaTranscriptMetadata::setup;
    if (read.isSetup) read.role = ConversationRole::system;
    Json metadata = Json::object();
    if (kind) metadata[TolvaTranscriptMetadata::internalActivityKindKey] = kind;
    if (const Json* own = jsonMember(message, "metadata"); own && own->is_object()) {
        const auto model = jsonString(*own, "model_slug");
        if (model && !text::isBlank(*model)) metadata["model"] = *model;
    }
    if (!metadata.empty()) read.metadataJSON = AdapterSupport::jsonString(metadata);
    return read;
}

MessageRecord message(const std::string& stableID, std::int64_t ordinal) {
    MessageRecord record;
    record.stableID = AdapterSupport::stableMessageID(kKind, stableID, ordinal);
    record.conversationID = stableID;
    record.ordinal = ordinal;
    record.contentKind = MessageContentKind::text;
    return record;
}

bool isListOfObjects(const Json& list) {
    return std::all_of(list.begin(), list.end(), [](const Json& element) { return element.is_object(); });
}

// A mapping node's message and its time; absent for a node without a message object.
std::optional<std::pair<const Json*, Date>> nodeMessage(const Json& node, Date fallbackDate) {
    const Json* message = node.is_object() ? jsonMember(node, "message") : nullptr;
    if (!message || !message->is_object()) return std::nullopt;
    const Json* time = jsonMember(*message, "create_time");
    if (!time) time = jsonMember(node, "create_time");
    return std::pair{message, AdapterSupport::dateFrom(time, fallbackDate)};
}

std::vector<MessageRecord> messagesFromList(const Json& list, const std::string& stableID,
                                            Date fallbackDate) {
    std::vector<MessageRecord> messages;
    if (!isListOfObjects(list)) return messages;
    std::int64_t index = 0;
    for (const Json& element : list) {
        const std::int64_t ordinal = index++;
        ReadMessage read = readChatGPTMessage(element);
        if (read.text.empty()) continue;
        MessageRecord record = message(stableID, ordinal);
        record.sourceMessageID = jsonString(element, "id");
        record.role = read.role;
        record.text = std::move(read.text);
        record.metadataJSON = std::move(read.metadataJSON);
        record.createdAt = AdapterSupport::dateFrom(jsonMember(element, "create_time"), fallbackDate);
        record.rawJSON = AdapterSupport::jsonString(element);
        messages.push_back(std::move(record));
    }
    return messages;
}

std::vector<MessageRecord> messagesFromMapping(const Json& mapping, const std::string& stableID,
                                               Date fallbackDate) {
    struct Entry {
        Date time;
        std::string id;
        ReadMessage read;
    };
    std::vector<Entry> entries;
    for (const auto& [key, node] : mapping.items()) {
        const auto found = nodeMessage(node, fallbackDate);
        if (!found) continue;
        const auto [message, time] = *found;
        ReadMessage read = readChatGPTMessage(*message);
        if (read.text.empty()) continue;
        entries.push_back({time, jsonString(*message, "id").value_or(key), std::move(read)});
    }
    // Set-up context goes before the dialogue of its time, so that it is never the last message,
    // whose text is the conversation's preview.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time) return a.time < b.time;
        if (a.read.isSetup != b.read.isSetup) return a.read.isSetup;
        return a.id < b.id;
    });
    std::vector<MessageRecord> messages;
    for (Entry& entry : entries) {
        MessageRecord record = message(stableID, static_cast<std::int64_t>(messages.size()));
        record.sourceMessageID = std::move(entry.id);
        record.role = entry.read.role;
        record.text = std::move(entry.read.text);
        record.metadataJSON = std::move(entry.read.metadataJSON);
        record.createdAt = entry.time;
        messages.push_back(std::move(record));
    }
    return messages;
}

// Whether the object gives a conversation: a source id and a title that is not blank.
bool givesConversation(const Json& object) {
    return !sourceConversationID(object).empty() && !text::isBlank(jsonString(object, "title").value_or(""));
}

// The date of the object's messages that carry no time of their own (the hidden context a
// conversation begins with): the conversation's own start, else its earliest dated message's
// time, else `fallbackDate`. Dated by the folder, they would pass for the latest messages.
Date untimedMessageDate(const Json& object, Date fallbackDate) {
    constexpr Date undated = std::numeric_limits<Date>::quiet_NaN();
    const Date start = AdapterSupport::dateFrom(jsonMember(object, "create_time"), undated);
    if (!std::isnan(start)) return start;
    std::optional<Date> earliest;
    const auto note = [&](Date time) {
        if (!std::isnan(time)) earliest = std::min(earliest.value_or(time), time);
    };
    if (const Json* mapping = jsonMember(object, "mapping"); mapping && mapping->is_object()) {
        for (const auto& [key, node] : mapping->items()) {
            if (const auto found = nodeMessage(node, undated)) note(found->second);
        }
    } else if (const Json* list = jsonMember(object, "messages"); list && list->is_array()) {
        for (const Json& element : *list) {
            if (element.is_object())
                note(AdapterSupport::dateFrom(jsonMember(element, "create_time"), undated));
        }
    }
    return earliest.value_or(fallbackDate);
}

std::vector<MessageRecord> parseMessages(const Json& object, const std::string& stableID, Date fallbackDate) {
    fallbackDate = untimedMessageDate(object, fallbackDate);
    if (const Json* mapping = jsonMember(object, "mapping"); mapping && mapping->is_object()) {
        return messagesFromMapping(*mapping, stableID, fallbackDate);
    }
    if (const Json* list = jsonMember(object, "messages"); list && list->is_array()) {
        return messagesFromList(*list, stableID, fallbackDate);
    }
    return {};
}

}  // namespace

std::string sourceConversationID(const Json& object) {
    if (auto id = jsonString(object, "id")) return *id;
    return jsonString(object, "conversation_id").value_or("");
}

std::optional<Date> conversationUpdatedAt(const Json& object, Date fallbackDate) {
    if (!givesConversation(object)) return std::nullopt;
    const Date untimed = untimedMessageDate(object, fallbackDate);
    std::optional<Date> last;
    if (const Json* mapping = jsonMember(object, "mapping"); mapping && mapping->is_object()) {
        for (const auto& [key, node] : mapping->items()) {
            const auto found = nodeMessage(node, untimed);
            if (found && !messageText(*found->first).empty())
                last = std::max(last.value_or(found->second), found->second);
        }
    } else if (const Json* list = jsonMember(object, "messages"); list && list->is_array()) {
        if (isListOfObjects(*list)) {
            for (const Json& element : *list) {
                if (!messageText(element).empty())
                    last = AdapterSupport::dateFrom(jsonMember(element, "create_time"), untimed);
            }
        }
    }
    if (last) return last;
    return AdapterSupport::dateFrom(jsonMember(object, "update_time"), fallbackDate);
}

ConversationRole roleForChatGPTMessage(const Json& message) {
    if (const Json* author = jsonMember(message, "author"); author && author->is_object()) {
        if (auto role = namedRole(*author)) return *role;
    }
    return namedRole(message).value_or(ConversationRole::unknown);
}

std::optional<ImportedConversation> parseConversation(const Json& object, const std::string& installationID,
                                                      const std::string& sourcePath, Date fallbackDate) {
    const std::string sourceID = sourceConversationID(object);
    const std::string title = text::trimmed(jsonString(object, "title").value_or(""));
    if (sourceID.empty() || title.empty()) return std::nullopt;

    ImportedConversation imported;
    ConversationRecord& conversation = imported.conversation;
    conversation = WebChatSupport::cacheConversation(kKind, sourceID, installationID);
    imported.messages = parseMessages(object, conversation.stableID, fallbackDate);
    const auto& messages = imported.messages;

    conversation.title = text::prefixGraphemes(title, kTitleCharacters);
    conversation.subtitle = "Recovered from ChatGPT cache";
    conversation.sourceFilePath = sourcePath;
    if (messages.empty()) {
        conversation.updatedAt = AdapterSupport::dateFrom(jsonMember(object, "update_time"), fallbackDate);
        conversation.createdAt =
            AdapterSupport::dateFrom(jsonMember(object, "create_time"), conversation.updatedAt);
    } else {
        conversation.createdAt = messages.front().createdAt;
        conversation.updatedAt = messages.back().createdAt;
        conversation.lastMessagePreview = messages.back().text;
    }
    conversation.isHidden = jsonBool(object, "is_archived").value_or(false);
    conversation.confidence = messages.empty() ? 0.45 : 0.92;
    conversation.messageCount = static_cast<std::int64_t>(messages.size());
    const Json* currentNode = jsonMember(object, "current_node");
    conversation.rawMetadataJSON = AdapterSupport::jsonString(
        Json{{"currentNode", currentNode ? *currentNode : Json("")}, {"source", "chatgpt-cache"}});
    return imported;
}

}  // namespace tolva::ChatGPTConversationParser
