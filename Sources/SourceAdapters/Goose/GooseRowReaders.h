#pragma once
// Reading rows of Goose tables whose layout is not fixed in advance: each field comes from the
// first of several candidate columns (or JSON keys) that holds a usable value. Message records are
// built from a session's message rows or, failing those, from message arrays stored as JSON text
// in the session row. Pure functions of their arguments; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/Records.h"
#include "Platform/Json.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva::GooseRowReaders {

using Columns = std::vector<std::string_view>;

// The text form of the first listed column whose text, trimmed, is not empty; absent when none.
std::optional<std::string> string(const SQLiteRow& row, const Columns& columns);

// The first listed column that gives a date other than `fallback`: its text as an ISO 8601
// date-time, else its number by the numeric date rule; `fallback` when none does.
Date date(const SQLiteRow& row, const Columns& columns, Date fallback);

// Every column as a JSON key: a blob as its text when valid UTF-8, else as Base64 text.
Json jsonObject(const SQLiteRow& row);

// The message text of a row: the first of "content", "message", "text", "body", "response",
// "delta" whose text (or, when it holds a JSON object or array, the text found inside) is not
// blank, trimmed; "" when none.
std::string messageText(const SQLiteRow& row);

// The role a loose hint names: "user"/"human" anywhere → user, "tool"/"command" → tool, "system"
// → system, else the shared role words with assistant as the fallback.
ConversationRole messageRoleHint(std::optional<std::string_view> hint);
// The role of an embedded message object: the hint of its first string among "role", "author",
// "speaker", "type", "kind".
ConversationRole messageRole(const Json& object);

// One message per row with text, in row order; a row's position (from 0, counting rows without
// text) is its ordinal, and its date the first of "created_at", "time_created", "timestamp",
// "sent_at", "created_timestamp" that gives one. A row without text in the columns messageText
// reads, as Goose writes them, holds its content blocks in "content_json": its text blocks give
// one message of the row's role, its tool requests and responses and its thinking each give one
// marked as internal activity (tool call, tool result, reasoning), in block order, with the
// ordinals that follow the row's position.
std::vector<MessageRecord> buildMessages(const std::vector<SQLiteRow>& rows, const std::string& stableID,
                                         Date fallbackDate);

// The message objects found in the first of the session columns "conversation", "messages",
// "history", "transcript" that holds JSON with any.
std::vector<Json> embeddedMessageObjects(const SQLiteRow& sessionRow);
// The message objects inside a JSON value: array elements in order, an object with "content",
// "message" or "text" itself, otherwise the first of its "messages", "history", "entries", "items"
// that holds any.
std::vector<Json> flattenMessageObjects(const Json& value);
// One message per embedded object with text, ordinals by position among the objects. Content that
// holds Goose's content blocks splits as a message row's "content_json" does (dialogue, tool
// requests and responses, thinking), its pieces taking the ordinals that follow the object's.
std::vector<MessageRecord> buildEmbeddedMessages(const SQLiteRow& sessionRow, const std::string& stableID,
                                                 Date fallbackDate);

}  // namespace tolva::GooseRowReaders
