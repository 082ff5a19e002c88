#include "SourceAdapters/ChatGPT/ChatGPTConversationParser.h"

#include <algorithm>
#include <utility>
#include <vector>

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

std::string messageText(const Json& message) {
    return text::trimmed(contentText(jsonMember(message, "content")));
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
        std::string text = messageText(element);
        if (text.empty()) continue;
        MessageRecord record = message(stableID, ordinal);
        record.sourceMessageID = jsonString(element, "id");
        record.role = roleForChatGPTMessage(element);
        record.text = std::move(text);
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
        ConversationRole role;
        std::string text;
    };
    std::vector<Entry> entries;
    for (const auto& [key, node] : mapping.items()) {
        const auto found = nodeMessage(node, fallbackDate);
        if (!found) continue;
        const auto [message, time] = *found;
        std::string text = messageText(*message);
        if (text.empty()) continue;
        entries.push_back({time, jsonString(*message, "id").value_or(key), roleForChatGPTMessage(*message),
                           std::move(text)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time < b.time : a.id < b.id;
    });
    std::vector<MessageRecord> messages;
    for (Entry& entry : entries) {
        MessageRecord record = message(stableID, static_cast<std::int64_t>(messages.size()));
        record.sourceMessageID = std::move(entry.id);
        record.role = entry.role;
        record.text = std::move(entry.text);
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
// conversation begins with): the conversation's own start, else `fallbackDate`. Dated by the
// folder, they would pass for the latest messages.
Date untimedMessageDate(const Json& object, Date fallbackDate) {
    return AdapterSupport::dateFrom(jsonMember(object, "create_time"), fallbackDate);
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
