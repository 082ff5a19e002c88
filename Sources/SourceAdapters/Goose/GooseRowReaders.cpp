#include "SourceAdapters/Goose/GooseRowReaders.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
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

constexpr std::array<const char*, 5> kEmbeddedContentKeys = {"content", "message", "text", "body",
                                                             "response"};

// The key of an embedded message's content: the first of kEmbeddedContentKeys it holds.
const char* contentKey(const Json& object) {
    for (const char* key : kEmbeddedContentKeys) {
        if (object.contains(key)) return key;
    }
    return nullptr;
}

const Json* embeddedContent(const Json& object) {
    const char* key = contentKey(object);
    return key ? jsonMember(object, key) : nullptr;
}

// One message of a row or embedded message whose text is in its content blocks.
struct BlockMessage {
    std::string text;
    ConversationRole role = ConversationRole::assistant;
    const char* activityKind = nullptr;  // none for dialogue
    Json blocks = Json::array();
};

std::string blockType(const Json& block) { return jsonString(block, "type").value_or(""); }

bool isGooseBlock(const Json& block) {
    static constexpr std::string_view kTypes[] = {"text", "thinking", "toolRequest", "frontendToolRequest",
                                                  "toolResponse"};
    const std::string type = blockType(block);
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// A content value as Goose's content blocks: an array of them, or one block alone; absent for any
// other value, and for blocks none of which is of a kind Goose writes (text, thinking, tool
// requests and responses).
std::optional<Json> contentBlocks(const Json& content) {
    if (content.is_object()) {
        if (!isGooseBlock(content)) return std::nullopt;
        return Json::array({content});
    }
    if (!content.is_array()) return std::nullopt;
    if (std::none_of(content.begin(), content.end(),
                     [](const Json& block) { return block.is_object() && isGooseBlock(block); }))
        return std::nullopt;
    return content;
}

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

// The messages of Goose's content blocks, in block order: the text blocks of a run joined as one
// message of the owner's role, each tool request and response a tool message of its own, thinking
// a reasoning message; other blocks (images, notifications) give none.
std::vector<BlockMessage> blockMessages(const Json& blocks, ConversationRole ownerRole) {
    std::vector<BlockMessage> messages;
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
            message.role = ownerRole;
        } else if (type == "thinking") {
            message.text = jsonString(block, "thinking").value_or("");
            message.role = ownerRole;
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

// A row's content blocks and the column that holds them: "content_json", or a "content" column
// that holds Goose's blocks rather than text (whose pieces would otherwise read as the words).
struct RowBlocks {
    std::string_view column;
    Json blocks;
};

std::optional<RowBlocks> rowBlocks(const SQLiteRow& row) {
    if (const auto text = row.stringValue("content_json")) {
        auto parsed = parseJsonDocument(*text);
        if (!parsed || !(parsed->is_array() || parsed->is_object())) return std::nullopt;
        return RowBlocks{"content_json",
                         parsed->is_array() ? std::move(*parsed) : Json::array({std::move(*parsed)})};
    }
    const auto text = row.stringValue("content");
    const auto parsed = text ? parseJsonDocument(*text) : std::nullopt;
    auto blocks = parsed ? contentBlocks(*parsed) : std::nullopt;
    if (!blocks) return std::nullopt;
    return RowBlocks{"content", std::move(*blocks)};
}

// Places the messages of a list of rows or embedded objects: each takes its position as its
// ordinal, or, after one that gave several content-block messages, the ordinal that follows theirs.
class MessagePlacer {
public:
    MessagePlacer(const std::string& stableID, std::vector<MessageRecord>& messages)
        : stableID_(stableID), messages_(messages) {}

    void add(std::size_t position, const std::optional<std::string>& sourceID, Date createdAt,
             std::string text, ConversationRole role, std::optional<std::string> rawJSON) {
        MessageRecord message =
            baseMessage(stableID_, std::max(static_cast<std::int64_t>(position), nextOrdinal_));
        nextOrdinal_ = message.ordinal + 1;
        message.sourceMessageID = sourceID;
        message.role = role;
        message.text = std::move(text);
        message.createdAt = createdAt;
        message.rawJSON = std::move(rawJSON);
        messages_.push_back(std::move(message));
    }

    // One message per piece, each marked with its activity kind and keeping as its raw form
    // `rawOf(blocks)`: its owner with the piece's own blocks alone.
    template <class RawOf>
    void addPieces(std::size_t position, const std::optional<std::string>& sourceID, Date createdAt,
                   std::vector<BlockMessage>& pieces, RawOf rawOf) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            add(position, sourceID, createdAt, std::move(pieces[i].text), pieces[i].role,
                rawOf(pieces[i].blocks));
            MessageRecord& message = messages_.back();
            if (pieces.size() > 1 && sourceID) message.sourceMessageID = *sourceID + ":" + std::to_string(i);
            if (pieces[i].activityKind) {
                message.metadataJSON = AdapterSupport::activityMetadataJSON(pieces[i].activityKind);
            }
        }
    }

private:
    const std::string& stableID_;
    std::vector<MessageRecord>& messages_;
    std::int64_t nextOrdinal_ = 0;
};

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
    MessagePlacer placer(stableID, messages);
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const SQLiteRow& row = rows[position];
        const auto sourceID = string(row, {"id", "message_id", "uuid"});
        const Date createdAt = date(
            row, {"created_at", "time_created", "timestamp", "sent_at", "created_timestamp"}, fallbackDate);
        const ConversationRole role =
            messageRoleHint(string(row, {"role", "author", "speaker", "type", "kind"}));
        std::optional<RowBlocks> blocks = rowBlocks(row);
        if (!blocks || blocks->column != "content") {
            if (std::string text = messageText(row); !text.empty()) {
                placer.add(position, sourceID, createdAt, std::move(text), role,
                           AdapterSupport::jsonString(jsonObject(row)));
                continue;
            }
        }
        if (!blocks) continue;
        std::vector<BlockMessage> pieces = blockMessages(blocks->blocks, role);
        placer.addPieces(position, sourceID, createdAt, pieces, [&](const Json& pieceBlocks) {
            Json raw = jsonObject(row);
            raw[std::string(blocks->column)] = AdapterSupport::jsonString(pieceBlocks).value_or("[]");
            return AdapterSupport::jsonString(raw);
        });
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
    MessagePlacer placer(stableID, messages);
    for (std::size_t position = 0; position < objects.size(); ++position) {
        const Json& object = objects[position];
        const Json* content = embeddedContent(object);
        const auto sourceID = embeddedSourceID(object);
        const Date createdAt = embeddedDate(object, fallbackDate);
        // Content blocks as Goose writes them split as a message row's do.
        if (auto blocks = content ? contentBlocks(*content) : std::nullopt) {
            std::vector<BlockMessage> pieces = blockMessages(*blocks, messageRole(object));
            placer.addPieces(position, sourceID, createdAt, pieces, [&](const Json& pieceBlocks) {
                Json raw = object;
                raw[contentKey(object)] = pieceBlocks;
                return AdapterSupport::jsonString(raw);
            });
            continue;
        }
        std::string text = text::trimmed(AdapterSupport::extractText(content));
        if (text.empty()) continue;
        placer.add(position, sourceID, createdAt, std::move(text), messageRole(object),
                   AdapterSupport::jsonString(object));
    }
    return messages;
}

}  // namespace tolva::GooseRowReaders
