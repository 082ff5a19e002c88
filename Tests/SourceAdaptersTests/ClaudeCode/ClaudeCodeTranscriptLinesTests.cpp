/*
 * Checks how a single Claude Code transcript line, already parsed as JSON, becomes MessageRecords
 * through importedMessages, and how formattedToolUseText renders a tool_use item. The messagesOf
 * helper gives every line the conversation id "claude:S1", a starting ordinal and the time
 * 1700000000, which the records take as createdAt. A line may yield no message, one message for
 * plain-text content, or one per usable content item. Ordinals count up from the start, and each
 * item's index is kept in its source id.
 */
#include <gtest/gtest.h>

#include "SourceAdapters/ClaudeCode/ClaudeCodeTranscriptLines.h"

namespace tolva::ClaudeCodeTranscriptLines {
namespace {

constexpr std::string_view kConversation = "claude:S1";

// start is the ordinal the first message gets; later messages of the same line count up from it.
std::vector<MessageRecord> messagesOf(std::string_view lineJSON, std::int64_t start = 0) {
    return importedMessages(Json::parse(lineJSON), kConversation, start, 1700000000);
}

TEST(ClaudeCodeTranscriptLines, OnlyUserAndAssistantLinesWithAMessageObjectYieldMessages) {
    // The line's type must be exactly "user" or "assistant", with case counting, and message must
    // be an object; any other line gives nothing.
    for (std::string_view line : {
             R"({"type":"system","message":{"role":"user","content":"x"}})",
             R"({"type":"User","message":{"role":"user","content":"x"}})",
             R"({"message":{"role":"user","content":"x"}})",
             R"({"type":"user","message":"x"})",
             R"({"type":"summary","summary":"Fixing the cache"})",
         }) {
        EXPECT_TRUE(messagesOf(line).empty()) << line;
    }
}

TEST(ClaudeCodeTranscriptLines, PlainTextUserContentIsOneTrimmedUserMessage) {
    const auto messages =
        messagesOf(R"({"type":"user","uuid":"u1","message":{"role":"user","content":"  hello  "}})", 4);
    ASSERT_EQ(messages.size(), 1u);
    const MessageRecord& message = messages[0];
    // The stable id is "claude:" followed by the conversation id, ":message:" and the ordinal,
    // hence the doubled "claude:".
    EXPECT_EQ(message.stableID, "claude:claude:S1:message:4");
    EXPECT_EQ(message.conversationID, kConversation);
    EXPECT_EQ(message.sourceMessageID, "u1");
    EXPECT_EQ(message.role, ConversationRole::user);
    EXPECT_EQ(message.text, "hello");
    EXPECT_EQ(message.createdAt, 1700000000);
    EXPECT_EQ(message.ordinal, 4);
    EXPECT_EQ(message.contentKind, MessageContentKind::text);
    EXPECT_EQ(message.metadataJSON, std::nullopt);
    // The raw JSON rewrites the string content as a single text item and keeps the text untrimmed;
    // keys come out sorted.
    EXPECT_EQ(
        message.rawJSON,
        R"({"message":{"content":[{"text":"  hello  ","type":"text"}],"role":"user"},"type":"user","uuid":"u1"})");
}

TEST(ClaudeCodeTranscriptLines, AssistantItemsBecomeOneMessageEachWithActivityKinds) {
    const auto messages =
        messagesOf(R"({"type":"assistant","uuid":"a1","cwd":"/w","message":{"role":"assistant",
        "model":"claude-x","content":[
          {"type":"thinking","thinking":"Let me look."},
          {"type":"text","text":"Running the tests."},
          {"type":"tool_use","id":"t1","name":"Bash","input":{"command":"make test","description":"Run tests"}}]}})",
                   10);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].role, ConversationRole::assistant);
    EXPECT_EQ(messages[0].text, "Let me look.");
    EXPECT_EQ(messages[0].metadataJSON, R"({"tolva_internal_activity_kind":"reasoning"})");
    EXPECT_EQ(messages[1].role, ConversationRole::assistant);
    EXPECT_EQ(messages[1].metadataJSON, std::nullopt);
    EXPECT_EQ(messages[2].role, ConversationRole::tool);
    // The tool message text is the name, then the input's description, then "Command: " with the
    // command, one per line.
    EXPECT_EQ(messages[2].text, "Bash\nRun tests\nCommand: make test");
    EXPECT_EQ(messages[2].metadataJSON, R"({"tolva_internal_activity_kind":"tool_call"})");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].ordinal, 10 + i);
        EXPECT_EQ(messages[i].sourceMessageID, "a1:" + std::to_string(i));
    }
    // Each raw JSON holds the whole line with only its own item as content.
    const Json raw = Json::parse(*messages[2].rawJSON);
    EXPECT_EQ(raw["cwd"], "/w");
    EXPECT_EQ(raw["message"]["model"], "claude-x");
    ASSERT_EQ(raw["message"]["content"].size(), 1u);
    EXPECT_EQ(raw["message"]["content"][0]["name"], "Bash");
}

TEST(ClaudeCodeTranscriptLines, BlankItemsUseNoOrdinalButKeepTheirItemIndex) {
    // The empty thinking and the whitespace-only text give no message and take no ordinal, so
    // "Done." gets 7, yet its source id keeps its item index 2.
    const auto messages = messagesOf(R"({"type":"assistant","uuid":"a2","message":{"content":[
        {"type":"thinking","thinking":""},{"type":"text","text":"  "},{"type":"text","text":"Done."}]}})",
                                     7);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].ordinal, 7);
    EXPECT_EQ(messages[0].sourceMessageID, "a2:2");
    EXPECT_EQ(messages[0].role, ConversationRole::assistant) << "no role: the line's type decides";
}

TEST(ClaudeCodeTranscriptLines, ToolResultTextAndRoles) {
    const auto messages = messagesOf(R"({"type":"user","message":{"role":"user","content":[
        {"type":"tool_result","tool_use_id":"t1","content":[{"type":"text","text":"line one"},
                                                            {"type":"text","text":"line two"}]}]}})");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].role, ConversationRole::tool);
    // The text items of a tool result are joined by a blank line.
    EXPECT_EQ(messages[0].text, "line one\n\nline two");
    EXPECT_EQ(messages[0].sourceMessageID, std::nullopt) << "a line without uuid";
    EXPECT_EQ(messages[0].metadataJSON, R"({"tolva_internal_activity_kind":"tool_result"})");
}

TEST(ClaudeCodeTranscriptLines, MessageRoleWordsOnlyCountWhenTheyAreRoleValues) {
    // "human" is not a role value, so the line's type decides. "system" is one, so it overrides
    // the user type.
    EXPECT_EQ(messagesOf(R"({"type":"user","message":{"role":"human","content":"a"}})")[0].role,
              ConversationRole::user);
    EXPECT_EQ(messagesOf(R"({"type":"assistant","message":{"role":"human","content":"a"}})")[0].role,
              ConversationRole::assistant);
    EXPECT_EQ(messagesOf(R"({"type":"user","message":{"role":"system","content":"a"}})")[0].role,
              ConversationRole::system);
}

TEST(ClaudeCodeTranscriptLines, ArrayElementsThatAreNotObjectsOrTextsAreDropped) {
    // The number and null are dropped before items are counted, so the bare string "first" is item
    // 0 and the text object is item 1. Blank items, by contrast, keep their index.
    const auto messages = messagesOf(
        R"({"type":"user","uuid":"u","message":{"content":[1,null,"first",{"type":"text","text":"second"}]}})");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].sourceMessageID, "u:0");
    EXPECT_EQ(messages[0].text, "first");
    EXPECT_EQ(messages[1].sourceMessageID, "u:1");
}

TEST(ClaudeCodeTranscriptLines, ToolUseText) {
    struct Case {
        std::string_view item;
        std::string_view text;
    };
    // Fields come in a fixed order, Path before Pattern, whatever order the input uses. The
    // caller's type is trimmed and shown after the URL. A blank name with a non-string command
    // gives "7\n\ntool_use", with the number written as is.
    for (
        const Case& c : {
            // The name is trimmed, and a path given both as file_path and as path is shown once.
            Case{R"({"type":"tool_use","name":" Read ","input":{"file_path":"/a.c","path":"/a.c"}})",
                 "Read\nPath: /a.c"},
            Case{R"({"type":"tool_use","name":"Grep","input":{"pattern":"TODO","path":"/src"}})",
                 "Grep\nPath: /src\nPattern: TODO"},
            Case{
                R"({"type":"tool_use","name":"Fetch","input":{"url":"https://x.test"},"caller":{"type":" agent "}})",
                "Fetch\nURL: https://x.test\nCaller: agent"},
            Case{R"({"type":"tool_use","name":"  ","input":{"command":7}})", "7\n\ntool_use"},
        }) {
        EXPECT_EQ(formattedToolUseText(Json::parse(c.item)), c.text) << c.item;
    }
}

}  // namespace
}  // namespace tolva::ClaudeCodeTranscriptLines
