#include "SourceAdapters/Goose/GooseRowReaders.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "AppCore/TolvaTranscriptMetadata.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"

namespace tolva::GooseRowReaders {

namespace {

MessageRecord baseMessage(const std::string& stableID, std::int64_t position) {
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(SourceKind::goose, stableID, position);
    message.conversationID = stableID;
    message.ordinal = position;
    message.contentKind = MessageContentKind::text;
    return message;
}

Date embeddedDate(const Json& object, Date fallbackDate) {
    for (std::string_view key : {"created_at", "timestamp"}) {
        if (auto date = AdapterSupport::dateFromISO8601(jsonString(object, key))) return *date;
    }
    return AdapterSupport::dateFrom(jsonMember(object, "created_at"), fallbackDate);
}

std::optional<std::string> embeddedSourceID(const Json& object) {
    if (auto id = jsonString(object, "id")) return id;
    return jsonString(object, "uuid");
}

const Json* embeddedContent(const Json& object) {
    for (const char* key : {"content", "message", "text", "body", "response"}) {
        if (const Json* value = jsonMember(object, key)) return value;
    }
    return nullptr;
}

// One message of a row whose text is in its content blocks.
struct BlockMessage {
    std::string text;
    ConversationRole role = ConversationRole::assistant;
    const char* activityKind = nullptr;  // none for dialogue
    Json blocks = Json::array();
};

std::string blockType(const Json& block) { return jsonString(block, "type").value_or(""); }

// A tool request's call ({"status": …, "value": {"name", "arguments"}} or {"error": …}) as
// the transcript shows tool calls: its name, then the arguments that say what it did.
std::string toolRequestText(const Json& block) {
    const Json* call = jsonMember(block, "toolCall");
    const Json* value = call ? jsonMember(*call, "value") : nullptr;
    if (value && value->is_object()) {
        Json use{{"type", "tool_use"}, {"name", jsonString(*value, "name").value_or("")}};
        if (const Json* arguments = jsonMember(*value, "arguments"); arguments && arguments->is_object())
            use["input"] = *arguments;
        return ClaudeCodeTranscriptLines::formattedToolUseText(use);
    }
    return AdapterSupport::extractText(call ? *call : block);
}

// A tool response's result: the text of its content ({"value": {"content": […]}} or, as older
// versions wrote it, {"value": […]}), or its error.
std::string toolResponseText(const Json& block) {
    const Json* result = jsonMember(block, "toolResult");
    if (!result) return "";
    if (const Json* value = jsonMember(*result, "value")) {
        const Json* content = value->is_object() ? jsonMember(*value, "content") : nullptr;
        return AdapterSupport::extractText(content ? *content : *value);
    }
    return AdapterSupport::extractText(jsonMember(*result, "error"));
}

// The messages of a row whose "content_json" holds Goose's content blocks, in block order: the
// text blocks of a run joined as one message of the row's role, each tool request and response a
// tool message of its own, thinking a reasoning message; other blocks (images, notifications)
// give none.
std::vector<BlockMessage> blockMessages(const SQLiteRow& row) {
    std::vector<BlockMessage> messages;
    const auto text = row.stringValue("content_json");
    auto parsed = text ? parseJsonDocument(*text) : std::nullopt;
    if (!parsed || !(parsed->is_array() || parsed->is_object())) return messages;
    const Json blocks = parsed->is_array() ? std::move(*parsed) : Json::array({std::move(*parsed)});
    const ConversationRole rowRole =
        messageRoleHint(string(row, {"role", "author", "speaker", "type", "kind"}));
    for (const Json& block : blocks) {
        if (!block.is_object()) continue;
        const std::string type = blockType(block);
        BlockMessage message;
        if (type == "text") {
            if (!messages.empty() && messages.back().activityKind == nullptr &&
                blockType(messages.back().blocks.back()) == "text") {
                messages.back().blocks.push_back(block);
                continue;
            }
            message.role = rowRole;
        } else if (type == "thinking") {
            message.text = jsonString(block, "thinking").value_or("");
            message.role = rowRole;
            message.activityKind = TolvaTranscriptMetadata::reasoning;
        } else if (type == "toolRequest" || type == "frontendToolRequest") {
            message.text = toolRequestText(block);
            message.role = ConversationRole::tool;
            message.activityKind = TolvaTranscriptMetadata::toolCall;
        } else if (type == "toolResponse") {
            message.text = toolResponseText(block);
            message.role = ConversationRole::tool;
            message.activityKind = TolvaTranscriptMetadata::toolResult;
        } else {
            continue;
        }
        message.blocks.push_back(block);
        messages.push_back(std::move(message));
    }
    for (BlockMessage& message : messages) {
        if (!message.activityKind) message.text = AdapterSupport::extractText(message.blocks);
        message.text = text::trimmed(message.text);
    }
    std::erase_if(messages, [](const BlockMessage& message) { return message.text.empty(); });
    return messages;
}

}  // namespace

std::optional<std::string> string(const SQLiteRow& row, const Columns& columns) {
    for (std::string_view column : columns) {
        auto value = row.stringValue(column);
        if (!value) continue;
        std::string trimmed = text::trimmed(*value);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

Date date(const SQLiteRow& row, const Columns& columns, Date fallback) {
    for (std::string_view column : columns) {
        const auto value = row.stringValue(column);
        if (!value) continue;
        if (auto date = AdapterSupport::dateFromISO8601(*value)) return *date;
        const auto number = row.doubleValue(column);
        if (!number) continue;
        const Date date = AdapterSupport::dateFrom(*number, fallback);
        if (date != fallback) return date;
    }
    return fallback;
}

Json jsonObject(const SQLiteRow& row) {
    return DatabaseAdapterSupport::jsonObject(row, DatabaseAdapterSupport::BlobForm::textElseBase64);
}

std::string messageText(const SQLiteRow& row) {
    for (std::string_view column : {"content", "message", "text", "body", "response", "delta"}) {
        const auto value = row.stringValue(column);
        if (!value || value->empty()) continue;
        if (auto parsed = parseJsonDocument(*value)) {
            std::string found = text::trimmed(AdapterSupport::extractText(*parsed));
            if (!found.empty()) return found;
        }
        std::string plain = text::trimmed(*value);
        if (!plain.empty()) return plain;
    }
    return "";
}

ConversationRole messageRoleHint(std::optional<std::string_view> hint) {
    const std::string lowered = text::lowercased(hint.value_or(""));
    const auto contains = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
    if (contains("user") || contains("human")) return ConversationRole::user;
    if (contains("tool") || contains("command")) return ConversationRole::tool;
    if (contains("system")) return ConversationRole::system;
    return AdapterSupport::roleFrom(hint, ConversationRole::assistant);
}

ConversationRole messageRole(const Json& object) {
    for (std::string_view key : {"role", "author", "speaker", "type", "kind"}) {
        if (auto hint = jsonString(object, key)) return messageRoleHint(*hint);
    }
    return messageRoleHint(std::nullopt);
}

std::vector<MessageRecord> buildMessages(const std::vector<SQLiteRow>& rows, const std::string& stableID,
                                         Date fallbackDate) {
    std::vector<MessageRecord> messages;
    // A row's position is its ordinal; a row of several content-block messages takes the ordinals
    // after it, and the rows that follow move on from there.
    std::int64_t nextOrdinal = 0;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const SQLiteRow& row = rows[position];
        const auto sourceID = string(row, {"id", "message_id", "uuid"});
        const Date createdAt = date(
            row, {"created_at", "time_created", "timestamp", "sent_at", "created_timestamp"}, fallbackDate);
        const auto add = [&](std::string text, ConversationRole role, std::optional<std::string> rawJSON) {
            MessageRecord message =
                baseMessage(stableID, std::max(static_cast<std::int64_t>(position), nextOrdinal));
            nextOrdinal = message.ordinal + 1;
            message.sourceMessageID = sourceID;
            message.role = role;
            message.text = std::move(text);
            message.createdAt = createdAt;
            message.rawJSON = std::move(rawJSON);
            messages.push_back(std::move(message));
        };
        if (std::string text = messageText(row); !text.empty()) {
            add(std::move(text), messageRoleHint(string(row, {"role", "author", "speaker", "type", "kind"})),
                AdapterSupport::jsonString(jsonObject(row)));
            continue;
        }
        std::vector<BlockMessage> pieces = blockMessages(row);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Each piece keeps the row with its own blocks alone, as its raw form.
            Json raw = jsonObject(row);
            raw["content_json"] = AdapterSupport::jsonString(pieces[i].blocks).value_or("[]");
            add(std::move(pieces[i].text), pieces[i].role, AdapterSupport::jsonString(raw));
            MessageRecord& message = messages.back();
            if (pieces.size() > 1 && sourceID) message.sourceMessageID = *sourceID + ":" + std::to_string(i);
            if (pieces[i].activityKind) {
                message.metadataJSON = AdapterSupport::jsonString(
                    Json{{TolvaTranscriptMetadata::internalActivityKindKey, pieces[i].activityKind}});
            }
        }
    }
    return messages;
}

std::vector<Json> flattenMessageObjects(const Json& value) {
    std::vector<Json> objects;
    if (value.is_array()) {
        for (const Json& element : value) {
            for (Json& object : flattenMessageObjects(element)) objects.push_back(std::move(object));
        }
        return objects;
    }
    if (!value.is_object()) return objects;
    if (value.contains("content") || value.contains("message") || value.contains("text")) {
        objects.push_back(value);
        return objects;
    }
    for (const char* key : {"messages", "history", "entries", "items"}) {
        const Json* nested = jsonMember(value, key);
        if (!nested) continue;
        objects = flattenMessageObjects(*nested);
        if (!objects.empty()) return objects;
    }
    return objects;
}

std::vector<Json> embeddedMessageObjects(const SQLiteRow& sessionRow) {
    for (std::string_view column : {"conversation", "messages", "history", "transcript"}) {
        const auto value = sessionRow.stringValue(column);
        if (!value) continue;
        const auto parsed = parseJsonDocument(*value);
        if (!parsed) continue;
        std::vector<Json> objects = flattenMessageObjects(*parsed);
        if (!objects.empty()) return objects;
    }
    return {};
}

std::vector<MessageRecord> buildEmbeddedMessages(const SQLiteRow& sessionRow, const std::string& stableID,
                                                 Date fallbackDate) {
    const std::vector<Json> objects = embeddedMessageObjects(sessionRow);
    std::vector<MessageRecord> messages;
    for (std::size_t position = 0; position < objects.size(); ++position) {
        const Json& object = objects[position];
        std::string text = text::trimmed(AdapterSupport::extractText(embeddedContent(object)));
        if (text.empty()) continue;
        MessageRecord message = baseMessage(stableID, static_cast<std::int64_t>(position));
        message.sourceMessageID = embeddedSourceID(object);
        message.role = messageRole(object);
        message.text = std::move(text);
        message.createdAt = embeddedDate(object, fallbackDate);
        message.rawJSON = AdapterSupport::jsonString(object);
        messages.push_back(std::move(message));
    }
    return messages;
}

}  // namespace tolva::GooseRowReaders
