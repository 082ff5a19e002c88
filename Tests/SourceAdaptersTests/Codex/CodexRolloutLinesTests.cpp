#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SourceAdapters/Codex/CodexRolloutLines.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using CodexRolloutLines::Thread;

const Thread kThread{"codex:T1", "T1", 1700000500.0};

std::optional<MessageRecord> messageFor(const std::string& payloadText, const Json* timestamp = nullptr) {
    const auto payload = parseJsonDocument(payloadText);
    EXPECT_TRUE(payload.has_value()) << payloadText;
    return CodexRolloutLines::importedMessage(payload ? *payload : Json::object(), kThread, 4,
                                              AdapterSupport::carriedDate(timestamp));
}

std::string kindOf(const MessageRecord& message) {
    if (!message.metadataJSON) return "";
    const auto metadata = parseJsonDocument(*message.metadataJSON);
    return metadata ? jsonString(*metadata, "tolva_internal_activity_kind").value_or("?") : "?";
}

struct PayloadCase {
    const char* payload;
    std::optional<std::string> text;  // none: no message
    ConversationRole role;
    std::string kind;
};

TEST(CodexRolloutLinesTest, PayloadsBecomeTextRoleAndActivityKind) {
    const PayloadCase cases[] = {
        {R"({"type":"message","role":"user","content":[{"type":"input_text","text":" Hello "}]})", "Hello",
         ConversationRole::user, ""},
        {R"({"type":"message","role":"developer","content":[{"type":"input_text","text":"rules"}]})", "rules",
         ConversationRole::system, "developer_prompt"},
        {R"({"type":"message","role":" Developer ","content":"<permissions instructions>x"})",
         "<permissions instructions>x", ConversationRole::system, "developer_prompt"},
        {R"({"type":"message","role":"Assistant","phase":"Commentary","content":[{"type":"output_text","text":"Plan"}]})",
         "Plan", ConversationRole::unknown, "agent_planning"},
        {R"({"type":"message","role":"assistant","phase":"final","content":[{"type":"output_text","text":"# AGENTS.md instructions for /p"}]})",
         "# AGENTS.md instructions for /p", ConversationRole::assistant, "setup"},
        {R"({"type":"message","role":"user","content":[{"type":"input_text","text":"<environment_context>\n<cwd>/p</cwd>"}]})",
         "<environment_context>\n<cwd>/p</cwd>", ConversationRole::user, "setup"},
        {R"({"type":"message","role":"user","content":[{"type":"input_text","text":"\u0130<APP-CONTEXT> is not a prefix"}]})",
         "\u0130<APP-CONTEXT> is not a prefix", ConversationRole::user, ""},
        {R"({"type":"message","role":"user","content":"<Skills_Instructions>x"})", "<Skills_Instructions>x",
         ConversationRole::user, "setup"},
        {R"({"type":"reasoning","summary":[],"content":[{"type":"reasoning_text","text":"thinking"}]})",
         "thinking", ConversationRole::assistant, "reasoning"},
        {R"({"type":"reasoning","summary":[{"type":"summary_text","text":"**Plan**"}],"encrypted_content":"gAAA"})",
         "**Plan**", ConversationRole::assistant, "reasoning"},
        {R"({"type":"reasoning","summary":[],"content":null,"encrypted_content":"gAAA"})", std::nullopt,
         ConversationRole::unknown, ""},
        {R"({"type":"function_call","name":"shell","arguments":"{\"command\":[\"ls\",\"-la\"]}","call_id":"c1"})",
         "shell", ConversationRole::tool, "tool_call"},
        {R"({"type":"function_call","arguments":"{\"cmd\":\"ls -la\",\"justification\":\"look around\"}"})",
         "Command: ls -la\nJustification: look around", ConversationRole::tool, "tool_call"},
        {R"({"type":"function_call","arguments":"{\"command\":\"b\",\"cmd\":\"a\"}"})",
         "Command: a\nCommand: b", ConversationRole::tool, "tool_call"},
        {R"({"type":"function_call","arguments":"  not json  "})", "not json", ConversationRole::tool,
         "tool_call"},
        {R"({"type":"function_call","name":" apply_patch ","arguments":{"path":"a.txt","description":"Edit it","url":3}})",
         "apply_patch\nEdit it\nPath: a.txt", ConversationRole::tool, "tool_call"},
        {R"({"type":"FUNCTION_CALL_OUTPUT","call_id":"c1","output":"No matches"})", "No matches",
         ConversationRole::tool, "tool_result"},
        {R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":"   "}]})",
         std::nullopt, ConversationRole::unknown, ""},
        {R"({"type":"custom_tool_call","status":"completed","call_id":"c2","name":"apply_patch","input":"*** Begin Patch\n*** End Patch"})",
         "apply_patch", ConversationRole::tool, "tool_call"},
        {R"({"type":"custom_tool_call","call_id":"c2","input":" *** Begin Patch "})", "*** Begin Patch",
         ConversationRole::tool, "tool_call"},
        {R"({"type":"custom_tool_call_output","call_id":"c2","output":"{\"output\":\"Success.\"}"})",
         R"({"output":"Success."})", ConversationRole::tool, "tool_result"},
        {R"({"type":"ghost_snapshot","ghost_commit":{"id":"abc"}})", std::nullopt, ConversationRole::unknown,
         ""},
        {R"({"type":"message","content":"hi"})", "hi", ConversationRole::unknown, ""},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto message = messageFor(c.payload);
        ASSERT_EQ(message.has_value(), c.text.has_value());
        if (!message) continue;
        EXPECT_EQ(message->text, *c.text);
        EXPECT_EQ(message->role, c.role);
        EXPECT_EQ(kindOf(*message), c.kind);
    }
}

TEST(CodexRolloutLinesTest, MessageRecordFields) {
    const auto message =
        messageFor(R"({"type":"function_call","name":"shell","arguments":"{}","call_id":"c/1"})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->stableID, "codex:codex:T1:message:4");
    EXPECT_EQ(message->conversationID, "codex:T1");
    EXPECT_EQ(message->sourceMessageID, "T1:4");
    EXPECT_EQ(message->ordinal, 4);
    EXPECT_EQ(message->contentKind, MessageContentKind::text);
    EXPECT_EQ(message->rawJSON,
              R"({"arguments":"{}","call_id":"c\/1","name":"shell","type":"function_call"})");
    EXPECT_EQ(message->metadataJSON, R"({"tolva_internal_activity_kind":"tool_call"})");
    EXPECT_EQ(message->createdAt, kThread.fallbackDate);
}

// Codex writes its event timestamps as date-time text; they date the messages, and only a value
// that is no date at all falls back to the thread's updated date.
TEST(CodexRolloutLinesTest, EventTimestampsDateTheMessages) {
    struct Case {
        Json timestamp;
        Date expected;
    };
    const Case cases[] = {
        {"2025-09-19T09:02:12.457Z", 1758272532.457},
        {"2025-09-19T09:02:20Z", 1758272540.0},
        {"2025-09-19T11:02:20+02:00", 1758272540.0},
        {1700000000123LL, 1700000000.123},
        {1700000000, 1700000000.0},
        {"1700000000", 1700000000.0},
        {0, kThread.fallbackDate},
        {"yesterday", kThread.fallbackDate},
        {Json::array(), kThread.fallbackDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestamp.dump());
        const auto message = messageFor(R"({"type":"message","role":"user","content":"hi"})", &c.timestamp);
        ASSERT_TRUE(message);
        EXPECT_DOUBLE_EQ(message->createdAt, c.expected);
    }
    EXPECT_EQ(messageFor(R"({"type":"message","role":"user","content":"hi"})")->createdAt,
              kThread.fallbackDate);
}

TEST(CodexRolloutLinesTest, ReadsOnlyResponseItemsWithObjectPayloadsInLineOrder) {
    testing::TemporaryDirectory directory;
    const std::string separatorInText = "one\u2028two";
    const auto file = directory.write(
        "rollout.jsonl",
        R"({"timestamp":"2025-09-19T09:02:12.000Z","type":"session_meta","payload":{"id":"T1","cwd":"/p"}})"
        "\n"
        R"({"timestamp":"2025-09-19T09:02:13.000Z","type":"Response_Item","payload":{"type":"message","role":"user","content":"skipped"}})"
        "\n"
        R"({"type":"response_item","payload":"{\"type\":\"message\",\"role\":\"user\",\"content\":\"skipped\"}"})"
        "\n\n   \n"
        "not json at all\n"
        R"({"type":"event_msg","payload":{"type":"user_message","message":"Not read"}})"
        "\n"
        R"({"timestamp":"2025-09-19T09:02:14.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"First"}]}})"
        "\r\n"
        R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"  "}]}})"
        "\n"
        R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
            separatorInText +
            R"("}]}})"
            "\n"
            R"({"type":"\u0072esponse_item","payload":{"type":"function_call_output","output":"Third"}})");

    const auto rollout = CodexRolloutLines::readRollout(file, kThread);
    ASSERT_TRUE(rollout);
    EXPECT_EQ(rollout->eventCount, 10u);  // every non-empty line, blank ones included
    ASSERT_EQ(rollout->messages.size(), 3u);
    EXPECT_EQ(rollout->messages[0].text, "First");
    EXPECT_DOUBLE_EQ(rollout->messages[0].createdAt, 1758272534.0);
    EXPECT_EQ(rollout->messages[1].text, separatorInText);
    EXPECT_EQ(rollout->messages[1].createdAt, kThread.fallbackDate);
    EXPECT_EQ(rollout->messages[2].text, "Third");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rollout->messages[i].ordinal, i);
        EXPECT_EQ(rollout->messages[i].sourceMessageID, "T1:" + std::to_string(i));
    }
    EXPECT_EQ(rollout->messages[2].stableID, "codex:codex:T1:message:2");

    EXPECT_FALSE(CodexRolloutLines::readRollout(directory.path(), kThread));
    EXPECT_FALSE(CodexRolloutLines::readRollout(directory.path() / "missing.jsonl", kThread));
}

// The models a thread ran on come from its session and turn contexts; its usage is the running
// total of its last token count that has one (later counts may carry rate limits alone).
TEST(CodexRolloutLinesTest, ModelsAndTheLastTokenTotals) {
    testing::TemporaryDirectory directory;
    const auto file = directory.write(
        "rollout.jsonl",
        R"({"timestamp":"2026-01-02T16:39:45.349Z","type":"session_meta","payload":{"id":"T1","model":"gpt-5.1-codex","model_provider":"openai"}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:46.000Z","type":"turn_context","payload":{"cwd":"/p","model":"o4-mini"}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:47.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1024,"output_tokens":12,"total_tokens":1036}}}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:48.000Z","type":"turn_context","payload":{"model":"o4-mini","collaboration_mode":{"settings":{"model":"other-model-1"}}}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:49.000Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1100,"cached_input_tokens":512,"output_tokens":20,"total_tokens":1120},"last_token_usage":{"input_tokens":76}}}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:50.000Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{"primary":null}}})"
        "\n"
        R"({"timestamp":"2026-01-02T16:39:51.000Z","type":"event_msg","payload":{"type":"token_count","info":{"model_context_window":258400}}})"
        "\n");
    const auto rollout = CodexRolloutLines::readRollout(file, kThread);
    ASSERT_TRUE(rollout);
    EXPECT_TRUE(rollout->messages.empty());
    EXPECT_EQ(rollout->models, (std::vector<std::string>{"gpt-5.1-codex", "o4-mini"}));
    ASSERT_TRUE(rollout->tokenUsage);
    EXPECT_EQ(
        *rollout->tokenUsage,
        Json::parse(
            R"({"input_tokens":1100,"cached_input_tokens":512,"output_tokens":20,"total_tokens":1120})"));
    EXPECT_DOUBLE_EQ(*rollout->firstDate, 1767371985.349);
    EXPECT_DOUBLE_EQ(*rollout->lastDate, 1767371991.0);
    EXPECT_EQ(CodexRolloutLines::sessionMeta(file),
              Json::parse(R"({"id":"T1","model":"gpt-5.1-codex","model_provider":"openai"})"));
}

TEST(CodexRolloutLinesTest, PendingUserMessageOnlyWhenTheRolloutHasNoUserMessage) {
    const auto assistant = messageFor(R"({"type":"message","role":"assistant","content":"Sure"})");
    const auto user = messageFor(R"({"type":"message","role":"user","content":"Other words"})");
    ASSERT_TRUE(assistant && user);

    const auto pending =
        CodexRolloutLines::pendingUserMessage("Fix the build", kThread, 1700000000.0, {*assistant});
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->stableID, "codex:codex:T1:message:-1");
    EXPECT_EQ(pending->sourceMessageID, "T1:pending-user");
    EXPECT_EQ(pending->role, ConversationRole::user);
    EXPECT_EQ(pending->text, "Fix the build");
    EXPECT_EQ(pending->createdAt, 1700000000.0);
    EXPECT_EQ(pending->ordinal, -1);
    EXPECT_EQ(
        pending->rawJSON,
        R"({"content":[{"text":"Fix the build","type":"input_text"}],"role":"user","source":"thread_metadata","type":"message"})");
    EXPECT_FALSE(pending->metadataJSON);

    EXPECT_FALSE(CodexRolloutLines::pendingUserMessage("Fix the build", kThread, 0, {*assistant, *user}));
    EXPECT_FALSE(CodexRolloutLines::pendingUserMessage("", kThread, 0, {}));
}

}  // namespace
}  // namespace tolva
