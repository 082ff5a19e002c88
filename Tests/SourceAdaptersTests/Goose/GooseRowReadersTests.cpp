/*
 * Checks the Goose row readers on hand-built SQLite rows: text taken from the first usable column,
 * roles read from hint strings or JSON keys, dates read from the first column that yields one, and
 * message lists built from table rows or from JSON embedded in a session row. The helpers below
 * build rows by column name, so each case lists only the columns it needs.
 */
#include <gtest/gtest.h>

#include "SourceAdapters/Goose/GooseRowReaders.h"

namespace tolva {
namespace {

using namespace GooseRowReaders;

// Builds a row from name/value pairs. With emplace, a repeated name keeps its first value.
SQLiteRow row(std::initializer_list<std::pair<const std::string, SQLiteValue>> columns) {
    SQLiteRow result;
    for (const auto& [name, value] : columns) result.columns.emplace(name, value);
    return result;
}

SQLiteValue text(std::string value) { return SQLiteValue::text(std::move(value)); }

TEST(GooseRowReadersTest, MessageTextFromTheFirstUsableColumn) {
    // A null content column is skipped, and the JSON in message gives its "text" value.
    EXPECT_EQ(messageText(row({{"content", SQLiteValue::null()}, {"message", text(R"({"text":"hi"})")}})),
              "hi");
    // A blob holding a JSON array of text items is read like text.
    EXPECT_EQ(messageText(row({{"content", SQLiteValue::blob(R"([{"type":"text","text":"from blob"}])")}})),
              "from blob");
    // Whitespace-only content is passed over, and the value found is trimmed.
    EXPECT_EQ(messageText(row({{"content", text("   ")}, {"text", text("  plain  ")}})), "plain");
    // A blob that is not valid text is passed over for the next column.
    EXPECT_EQ(messageText(row({{"content", SQLiteValue::blob("\xff\xfe")}, {"body", text("body")}})), "body");
    EXPECT_EQ(messageText(row({{"response", text("[]")}})), "[]");  // JSON without text: taken as written
    // A non-text value is rendered as its number.
    EXPECT_EQ(messageText(row({{"delta", SQLiteValue::integer(7)}})), "7");
    // Only known column names are tried, so "other" gives nothing and the result is empty.
    EXPECT_EQ(messageText(row({{"content", SQLiteValue::null()}, {"other", text("x")}})), "");
}

TEST(GooseRowReadersTest, RoleHints) {
    const std::pair<std::optional<std::string>, ConversationRole> cases[] = {
        {"human", ConversationRole::user},         {"user_message", ConversationRole::user},
        {"tool_result", ConversationRole::tool},   {"command", ConversationRole::tool},
        {"SYSTEM", ConversationRole::system},      {"assistant", ConversationRole::assistant},
        {"ai", ConversationRole::assistant},       {"error", ConversationRole::system},
        {"narrator", ConversationRole::assistant}, {std::nullopt, ConversationRole::assistant},
    };
    // Hints match without regard to case or an extra suffix, "error" counts as system, and an
    // unknown or absent hint falls back to assistant.
    for (const auto& [hint, role] : cases) EXPECT_EQ(messageRoleHint(hint), role) << hint.value_or("(none)");

    // The numeric author is not usable, so the search moves on to speaker, matched
    // case-insensitively.
    EXPECT_EQ(messageRole(Json{{"author", 3}, {"speaker", "Human"}}), ConversationRole::user);
    EXPECT_EQ(messageRole(Json{{"role", ""}, {"type", "tool"}}),
              ConversationRole::assistant);  // "" ends the search
    EXPECT_EQ(messageRole(Json::object()), ConversationRole::assistant);
}

TEST(GooseRowReadersTest, DatesTakeTheFirstColumnThatGivesOne) {
    const Date fallback = 1600000000;
    const auto dated = [&](SQLiteRow r) {
        return date(r, {"created_at", "time_created", "timestamp"}, fallback);
    };
    EXPECT_EQ(dated(row({{"created_at", SQLiteValue::integer(1700000000)}})), 1700000000.0);
    // A value this large is read as milliseconds: 1700000000123 ms gives 1700000000.123 s.
    EXPECT_EQ(dated(row({{"created_at", SQLiteValue::integer(1700000000123)}})), 1700000000.123);
    // ISO text with a Z and the same time with a space and no zone give the same instant.
    EXPECT_EQ(dated(row({{"created_at", text("2025-01-02T03:04:05Z")}})), 1735787045.0);
    EXPECT_EQ(dated(row({{"created_at", text("2025-01-02 03:04:05")}})), 1735787045.0);
    // Zero is not a usable date, so the real value in time_created is taken.
    EXPECT_EQ(
        dated(row({{"created_at", SQLiteValue::integer(0)}, {"time_created", SQLiteValue::real(1.7e9)}})),
        1.7e9);
    // Unparsable text is skipped, and numeric text in a later column is parsed.
    EXPECT_EQ(dated(row({{"created_at", text("soon")}, {"timestamp", text("1700000001")}})), 1700000001.0);
    // A negative value is rejected, and with no other column the fallback is returned.
    EXPECT_EQ(dated(row({{"created_at", SQLiteValue::integer(-5)}})), fallback);
    EXPECT_EQ(dated(row({})), fallback);
}

TEST(GooseRowReadersTest, MessageRowsKeepTheirPositions) {
    const std::vector<SQLiteRow> rows = {
        row({{"id", text(" m1 ")},
             {"role", text("user")},
             {"content", text("Hello")},
             {"created_at", SQLiteValue::integer(1700000000)}}),
        row({{"id", text("m2")}, {"content", text("  ")}}),
        row({{"message_id", SQLiteValue::integer(3)},
             {"type", text("tool_response")},
             {"content", SQLiteValue::blob("done")},
             {"raw", SQLiteValue::blob("\x01\xff")}}),
    };
    // The second row has only blank content, so it yields no message, but the row after it keeps
    // index 2 in both stableID and ordinal.
    const auto messages = buildMessages(rows, "goose:s1", 1650000000);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].stableID, "goose:goose:s1:message:0");
    EXPECT_EQ(messages[0].sourceMessageID, "m1");
    EXPECT_EQ(messages[0].role, ConversationRole::user);
    // The second message has no date column, so its createdAt is the fallback passed in.
    EXPECT_EQ(messages[0].createdAt, 1700000000.0);
    EXPECT_EQ(messages[1].stableID, "goose:goose:s1:message:2");
    EXPECT_EQ(messages[1].ordinal, 2);
    EXPECT_EQ(messages[1].sourceMessageID, "3");
    EXPECT_EQ(messages[1].role, ConversationRole::tool);
    EXPECT_EQ(messages[1].createdAt, 1650000000.0);
    // rawJSON lists the row's columns in key order: a blob that is valid text appears as that
    // text, and the one that is not appears encoded as a string.
    EXPECT_EQ(messages[1].rawJSON,
              R"({"content":"done","message_id":3,"raw":"Af8=","type":"tool_response"})");
    EXPECT_FALSE(messages[1].metadataJSON);
}

TEST(GooseRowReadersTest, EmbeddedMessagesFromTheSessionRow) {
    const SQLiteRow session = row({
        {"conversation", text("not json")},
        {"messages",
         text(
             R"({"history":[)"
             R"({"id":7,"uuid":"u1","role":"user","content":"Question","created_at":"2025-01-02T03:04:05Z"},)"
             R"({"role":"assistant","content":"  "},)"
             R"({"speaker":"bot","text":[{"text":"Answer"}],"timestamp":"2025-01-02T03:04:06Z"},)"
             R"({"id":"","message":{"content":"Nested"},"created_at":1700000000000}]})")},
    });
    // The conversation column is not JSON, so the history array inside messages is used.
    const auto messages = buildEmbeddedMessages(session, "goose:s", 1600000000);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Question");
    // uuid wins over the numeric id.
    EXPECT_EQ(messages[0].sourceMessageID, "u1");
    EXPECT_EQ(messages[0].role, ConversationRole::user);
    EXPECT_EQ(messages[0].createdAt, 1735787045.0);
    EXPECT_EQ(messages[1].text, "Answer");
    // The blank assistant entry is dropped, but ordinals still count it.
    EXPECT_EQ(messages[1].ordinal, 2);
    EXPECT_FALSE(messages[1].sourceMessageID);
    EXPECT_EQ(messages[1].createdAt, 1735787046.0);
    EXPECT_EQ(messages[2].text, "Nested");
    // An empty id string is kept as an empty ID rather than treated as absent.
    EXPECT_EQ(messages[2].sourceMessageID, "");
    EXPECT_EQ(messages[2].createdAt, 1700000000.0);
    EXPECT_EQ(messages[2].rawJSON, R"({"created_at":1700000000000,"id":"","message":{"content":"Nested"}})");

    // A history made only of strings gives no message objects.
    EXPECT_TRUE(buildEmbeddedMessages(row({{"history", text(R"(["a","b"])")}}), "goose:s", 0).empty());
    // The count of two pins down how wrapper keys, an empty list and a nested array are flattened.
    EXPECT_EQ(
        flattenMessageObjects(Json::parse(R"([{"items":[{"text":null}]},{"entries":[]},[{"message":1}]])"))
            .size(),
        2u);
}

}  // namespace
}  // namespace tolva
