/*
 * Turns SQLite rows into message records, either from one row per message or from a JSON
 * transcript held in a column of a session row. Each reader tries a fixed list of column or key
 * names in order and takes the first that gives a usable value, so tables with differing column
 * names are read by the same code. buildMessages and buildEmbeddedMessages both start from
 * baseMessage, so a message's stable id and ordinal come from its position in the input. Role and
 * date fall back to defaults instead of failing.
 */
#include "SourceAdapters/GooseRowReaders.h"

#include <cstdint>
#include <utility>

#include "Platform/UnicodeText.h"
#include "SourceAdapters/AdapterSupport.h"
#include "SourceAdapters/DatabaseAdapterSupport.h"

namespace tolva::GooseRowReaders {

namespace {

// The position is the entry's index in its input, not its count among kept messages, so a skipped
// entry leaves a gap: rows 0 and 2 give ordinals 0 and 2 when row 1 has no text. The stable id
// depends on that same position.
MessageRecord baseMessage(const std::string& stableID, std::int64_t position) {
    MessageRecord message;
    message.stableID = AdapterSupport::stableMessageID(SourceKind::goose, stableID, position);
    message.conversationID = stableID;
    message.ordinal = position;
    message.contentKind = MessageContentKind::text;
    return message;
}

// ISO 8601 text under "created_at", then "timestamp", wins. Otherwise only "created_at" goes to
// dateFrom with the fallback, so a "timestamp" that is not ISO text is not read again.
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

// The first of these keys that jsonMember finds is used whatever its kind, even when a later key
// would give text.
const Json* embeddedContent(const Json& object) {
    for (const char* key : {"content", "message", "text", "body", "response"}) {
        if (const Json* value = jsonMember(object, key)) return value;
    }
    return nullptr;
}

}  // namespace

// A value that is empty or only whitespace moves on to the next column. The result is returned
// trimmed.
std::optional<std::string> string(const SQLiteRow& row, const Columns& columns) {
    for (std::string_view column : columns) {
        auto value = row.stringValue(column);
        if (!value) continue;
        std::string trimmed = text::trimmed(*value);
        if (!trimmed.empty()) return trimmed;
    }
    return std::nullopt;
}

// For each column, ISO text is tried first, then the column's number. The number counts only when
// dateFrom gives something other than the fallback. A column with no string value is skipped
// before its number is looked at.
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

// JSON text is read through extractText first. A value that parses but yields no text falls back
// to its own trimmed text.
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

// The substring tests run in this order, so "user" wins over "tool": "user_tool" is a user. A hint
// that matches none, or no hint at all, goes to roleFrom with assistant as the default.
ConversationRole messageRoleHint(std::optional<std::string_view> hint) {
    const std::string lowered = text::lowercased(hint.value_or(""));
    const auto contains = [&](std::string_view word) { return lowered.find(word) != std::string::npos; };
    if (contains("user") || contains("human")) return ConversationRole::user;
    if (contains("tool") || contains("command")) return ConversationRole::tool;
    if (contains("system")) return ConversationRole::system;
    return AdapterSupport::roleFrom(hint, ConversationRole::assistant);
}

// Only the first key present as text is used. Later keys are not tried, even when that text names
// no role.
ConversationRole messageRole(const Json& object) {
    for (std::string_view key : {"role", "author", "speaker", "type", "kind"}) {
        if (auto hint = jsonString(object, key)) return messageRoleHint(*hint);
    }
    return messageRoleHint(std::nullopt);
}

// Rows without text are dropped. rawJSON is the row rebuilt as an object, with blobs as text or
// else base64.
std::vector<MessageRecord> buildMessages(const std::vector<SQLiteRow>& rows, const std::string& stableID,
                                         Date fallbackDate) {
    std::vector<MessageRecord> messages;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const SQLiteRow& row = rows[position];
        std::string text = messageText(row);
        if (text.empty()) continue;
        MessageRecord message = baseMessage(stableID, static_cast<std::int64_t>(position));
        message.sourceMessageID = string(row, {"id", "message_id", "uuid"});
        message.role = messageRoleHint(string(row, {"role", "author", "speaker", "type", "kind"}));
        message.text = std::move(text);
        message.createdAt = date(row, {"created_at", "time_created", "timestamp", "sent_at"}, fallbackDate);
        message.rawJSON = AdapterSupport::jsonString(jsonObject(row));
        messages.push_back(std::move(message));
    }
    return messages;
}

// Searches depth first. An object holding "content", "message" or "text" is taken whole, and its
// children are not searched. Among the container keys, the first that yields any object wins.
// Scalars yield nothing.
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

// Uses the first column whose text parses and flattens to at least one object. Other columns are
// ignored.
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

// Positions count every flattened object, including those dropped for having no text.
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
