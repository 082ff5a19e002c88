/*
 * Checks how TranscriptDisplayBuilder sorts message records into visible messages and kinds of
 * internal activity, reads JSON safely, folds runs of activity into groups under answers, and
 * names groups and entries. The helpers build records from a role, text and optional raw or
 * metadata JSON. `marked` adds the activity marker to the metadata. `describe` and `displayShape`
 * turn results into strings, so each expectation compares plain values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppUI/Transcript/TranscriptDisplay.h"

namespace tolva {
namespace {

using ActivityKind = TranscriptInternalActivityKind;

// Raw and metadata JSON default to absent, so only the rules that read the role and the text can
// apply to such a record.
MessageRecord message(std::string id, ConversationRole role, std::string text = "text",
                      std::optional<std::string> rawJSON = std::nullopt,
                      std::optional<std::string> metadataJSON = std::nullopt) {
    MessageRecord m;
    m.stableID = std::move(id);
    m.role = role;
    m.text = std::move(text);
    m.rawJSON = std::move(rawJSON);
    m.metadataJSON = std::move(metadataJSON);
    return m;
}

// The kind is pasted into the metadata JSON as it is, so callers pass bare kind names such as
// tool_call; the role is always assistant.
MessageRecord marked(std::string id, const std::string& kind, std::string text = "activity") {
    return message(std::move(id), ConversationRole::assistant, std::move(text), std::nullopt,
                   R"({"tolva_internal_activity_kind":")" + kind + R"("})");
}

// Collapses the semantics to one string: the kind's raw value, or "visible" when no internal kind
// was found.
std::string describe(const MessageSemantics& semantics) {
    return semantics.internalKind ? std::string(rawValue(*semantics.internalKind)) : "visible";
}

// The items in a compact form: "<id>[<entry ids>]" per visible message, "group[<entry ids>]" for a
// standalone group.
std::vector<std::string> displayShape(const std::vector<TranscriptDisplayItem>& items) {
    // One string per display item, in the builder's order.
    std::vector<std::string> result;
    // Joins entry ids with commas inside brackets, e.g. entries t1 and r1 give "[t1,r1]".
    const auto entries = [](const TranscriptInternalActivityGroup& group) {
        std::string ids;
        for (const auto& entry : group.entries) ids += (ids.empty() ? "" : ",") + entry.id();
        return "[" + ids + "]";
    };
    for (const auto& item : items) {
        // A visible message without a folded group shows its bare id; otherwise the item is read
        // as a standalone group and dereferenced without a check.
        if (const auto* visible = item.visibleMessage()) {
            result.push_back(visible->id() + (visible->internalActivityGroup
                                                  ? entries(*visible->internalActivityGroup)
                                                  : ""));
        } else {
            result.push_back("group" + entries(*item.internalActivityGroup()));
        }
    }
    return result;
}

// One classification row: absent raw or metadata means no JSON of that kind, and expected is a
// kind's raw value or "visible".
struct RuleCase {
    const char* name;
    ConversationRole role;
    SourceKind source;
    std::string text;
    std::optional<std::string> raw;
    std::optional<std::string> metadata;
    const char* expected;
};

// The classification rules in their order: each row shows one rule, and rows that hold the
// signals of two rules show which comes first.
TEST(TranscriptDisplayTests, ClassificationRulesApplyInOrder) {
    using R = ConversationRole;
    // The codex source turns on the rows that hold only for it: the commentary phase of an
    // assistant and the unknown role as setup.
    const auto codex = SourceKind::codex, claude = SourceKind::claude;
    // The JSON rows show that a malformed document, trailing text, invalid UTF-8 or a number out
    // of range makes the whole document unreadable, so none of its signals count. The marker must
    // be a known string in exact case: "Tool_Call" is ignored and the raw type decides instead.
    // Hook names and events count only in the metadata.
    const std::vector<RuleCase> cases = {
        {"marker wins over a raw type", R::assistant, claude, "x", R"({"type":"function_call"})",
         R"({"tolva_internal_activity_kind":"tool_result"})", "tool_result"},
        {"marker internal_activity",
         R::assistant,
         claude,
         "x",
         {},
         R"({"tolva_internal_activity_kind":"internal_activity"})",
         "internal_activity"},
        {"unknown marker text is ignored", R::assistant, claude, "x", R"({"type":"tool_use"})",
         R"({"tolva_internal_activity_kind":"Tool_Call"})", "tool_call"},
        {"numeric marker is ignored",
         R::assistant,
         claude,
         "x",
         {},
         R"({"tolva_internal_activity_kind":5})",
         "visible"},
        {"nested marker is not the marker",
         R::assistant,
         claude,
         "x",
         {},
         R"({"meta":{"tolva_internal_activity_kind":"setup"}})",
         "visible"},
        {"finish tool-calls before tool result",
         R::assistant,
         claude,
         "x",
         R"({"finish":"tool-calls","type":"tool_result"})",
         {},
         "agent_planning"},
        {"finish with underscore is nothing",
         R::assistant,
         claude,
         "x",
         R"({"finish":"tool_calls"})",
         {},
         "visible"},
        {"function_call_output",
         R::assistant,
         claude,
         "x",
         R"({"type":"function_call_output"})",
         {},
         "tool_result"},
        {"tool_result before tool call",
         R::assistant,
         claude,
         "x",
         R"([{"type":"tool_use"},{"type":"tool_result"}])",
         {},
         "tool_result"},
        {"type member name and value in any case",
         R::assistant,
         claude,
         "x",
         R"({"TyPe":"TOOL_USE"})",
         {},
         "tool_call"},
        {"function_call",
         R::assistant,
         claude,
         "x",
         R"({"a":{"b":[{"type":"function_call"}]}})",
         {},
         "tool_call"},
        {"tool_call type", R::assistant, claude, "x", {}, R"({"type":"tool_call"})", "tool_call"},
        {"thinking",
         R::assistant,
         claude,
         "x",
         R"({"message":{"content":[{"type":"thinking"}]}})",
         {},
         "reasoning"},
        {"reasoning before hook progress",
         R::assistant,
         claude,
         "x",
         R"({"x":{"type":"hook_progress"},"y":{"type":"reasoning"}})",
         {},
         "reasoning"},
        {"hook_progress", R::assistant, claude, "x", R"({"type":"hook_progress"})", {}, "tool_call"},
        {"mcp tool name", R::assistant, claude, "x", R"({"name":"mcp__github__list"})", {}, "tool_call"},
        {"mcp tool_name in capitals",
         R::assistant,
         claude,
         "x",
         {},
         R"({"tool_name":"MCP__db"})",
         "tool_call"},
        {"mcp toolName", R::assistant, claude, "x", R"({"toolName":"mcp__x"})", {}, "tool_call"},
        {"a name not of mcp", R::assistant, claude, "x", R"({"name":"bash"})", {}, "visible"},
        {"hookEvent in the metadata", R::user, claude, "x", {}, R"({"hookEvent":""})", "tool_call"},
        {"hookName in the metadata",
         R::user,
         claude,
         "x",
         {},
         R"({"hook":{"hookName":"Stop"}})",
         "tool_call"},
        {"hookEvent in the raw JSON alone is nothing",
         R::user,
         claude,
         "x",
         R"({"hookEvent":"Stop"})",
         {},
         "visible"},
        {"developer role in the JSON",
         R::user,
         claude,
         "x",
         R"({"role":"developer"})",
         {},
         "developer_prompt"},
        {"tool role", R::tool, claude, "plain output", {}, {}, "tool_call"},
        {"developer role before the tool role",
         R::tool,
         claude,
         "x",
         R"({"role":"Developer"})",
         {},
         "developer_prompt"},
        {"setup marker after blanks, any case",
         R::user,
         claude,
         " \n\t<ENVIRONMENT_context>\n<cwd>/x</cwd>",
         {},
         {},
         "setup"},
        {"setup marker after other text", R::user, claude, "see <environment_context>", {}, {}, "visible"},
        {"agents.md", R::user, claude, "# AGENTS.md instructions for /repo", {}, {}, "setup"},
        {"codex commentary",
         R::assistant,
         codex,
         "Let me look",
         R"({"phase":"commentary"})",
         {},
         "agent_planning"},
        {"commentary elsewhere is visible",
         R::assistant,
         claude,
         "Let me look",
         R"({"phase":"commentary"})",
         {},
         "visible"},
        {"codex commentary of a user is visible",
         R::user,
         codex,
         "x",
         R"({"phase":"commentary"})",
         {},
         "visible"},
        {"codex unknown role", R::unknown, codex, "x", {}, {}, "setup"},
        {"unknown role elsewhere", R::unknown, claude, "x", {}, {}, "visible"},
        {"a type inside an array is no member value",
         R::assistant,
         claude,
         "x",
         R"({"type":["tool_use"]})",
         {},
         "visible"},
        {"a scalar document", R::assistant, claude, "x", R"("tool_use")", {}, "visible"},
        {"malformed JSON", R::assistant, claude, "x", R"({"type":"tool_use")", {}, "visible"},
        {"trailing text", R::assistant, claude, "x", R"({"type":"tool_use"} x)", {}, "visible"},
        {"invalid UTF-8", R::assistant, claude, "x", "{\"type\":\"tool_use\",\"a\":\"\xFF\"}", {}, "visible"},
        {"an overflowing number",
         R::assistant,
         claude,
         "x",
         R"({"type":"tool_use","n":1e400})",
         {},
         "visible"},
        {"plain assistant text",
         R::assistant,
         claude,
         "Done.",
         R"({"type":"message","role":"assistant"})",
         {},
         "visible"},
    };
    // Every row uses the same id; the streamed name tells which row failed.
    for (const auto& c : cases) {
        const auto m = message("m", c.role, c.text, c.raw, c.metadata);
        EXPECT_EQ(describe(TranscriptDisplayBuilder::semantics(m, c.source)), c.expected) << c.name;
    }
    // Each setup opening followed by more text makes a user message setup; "# agents.md" matching
    // the capitalised row above shows the opening is matched in any case.
    for (const char* marker :
         {"# agents.md instructions", "<environment_context>", "<permissions instructions>", "<app-context>",
          "<collaboration_mode>", "<skills_instructions>", "<plugins_instructions>"}) {
        const auto m = message("m", ConversationRole::user, std::string(marker) + " rest");
        EXPECT_EQ(describe(TranscriptDisplayBuilder::semantics(m, SourceKind::claude)), "setup") << marker;
    }
}

// Other tools' JSON can nest without limit: the reading neither recurses per level nor accepts
// more than 512 levels.
TEST(TranscriptDisplayTests, DeeplyNestedJsonIsUnreadableWithoutOverflowingTheStack) {
    // Both documents, one left open and one balanced, are far past the 512-level cap, so neither
    // is read: the message stays visible and displayText falls back to the kind's label.
    const std::string open(100'000, '[');
    const std::string balanced = open + std::string(100'000, ']');
    for (const std::string& json : {open, balanced}) {
        // The same document goes in as raw and as metadata JSON, so both readers meet it.
        const auto m = message("m", ConversationRole::assistant, "", json, json);
        EXPECT_TRUE(TranscriptDisplayBuilder::semantics(m, SourceKind::claude).isVisible());
        EXPECT_EQ(TranscriptDisplayBuilder::displayText(m, ActivityKind::toolCall), "Tool call");
        EXPECT_EQ(TranscriptDisplayBuilder::displayText(m, ActivityKind::reasoning), "Reasoning");
    }
    // Exactly at the cap the document is read; one level more and it is not.
    const auto nested = [](int depth) {
        // depth - 1 arrays around one object put the object at level depth: nested(512) is 511 "["
        // then the object then 511 "]", which is read as tool_call, while nested(513) is refused.
        return std::string(depth - 1, '[') + R"({"type":"tool_use"})" + std::string(depth - 1, ']');
    };
    EXPECT_EQ(describe(TranscriptDisplayBuilder::semantics(
                  message("m", ConversationRole::assistant, "x", nested(512)), SourceKind::claude)),
              "tool_call");
    EXPECT_TRUE(TranscriptDisplayBuilder::semantics(
                    message("m", ConversationRole::assistant, "x", nested(513)), SourceKind::claude)
                    .isVisible());
}

TEST(TranscriptDisplayTests, InternalActivityFoldsUnderTheNextAnswerAndLeftoversUnderTheLastAnswer) {
    using R = ConversationRole;
    // Every build uses the claude source, so no codex-only rule takes part.
    const auto build = [](const std::vector<MessageRecord>& messages) {
        return displayShape(TranscriptDisplayBuilder::buildItems(messages, SourceKind::claude));
    };
    // No messages give no items, not an empty group.
    EXPECT_TRUE(build({}).empty());
    // Only internal activity: one standalone group, in order.
    EXPECT_EQ(build({marked("t1", "tool_call"), marked("r1", "tool_result")}),
              (std::vector<std::string>{"group[t1,r1]"}));
    // Set-up before a user message is carried past it to the answer.
    EXPECT_EQ(build({marked("s", "setup"), message("u", R::user), message("a", R::assistant)}),
              (std::vector<std::string>{"u", "a[s]"}));
    // Left over at the end: under the last answer, not under the later user message.
    EXPECT_EQ(build({message("a", R::assistant), marked("t", "tool_call"), message("u", R::user)}),
              (std::vector<std::string>{"a[t]", "u"}));
    // No answer at all: under the user message.
    EXPECT_EQ(build({message("u", R::user), marked("t", "tool_call")}), (std::vector<std::string>{"u[t]"}));
    // A leftover run merges after the group the answer already holds.
    const std::vector<MessageRecord> merged = {marked("t1", "tool_call"), marked("r1", "tool_result"),
                                               message("a", R::assistant), marked("t2", "tool_call")};
    // t1 and r1 fold under "a" as the next answer; t2 has no later answer and joins the same group
    // after them.
    EXPECT_EQ(build(merged), (std::vector<std::string>{"a[t1,r1,t2]"}));
    // Built again because displayShape drops the group and item ids checked next.
    const auto items = TranscriptDisplayBuilder::buildItems(merged, SourceKind::claude);
    // A group's id joins its first and last entry ids, here t1 and t2.
    EXPECT_EQ(items[0].visibleMessage()->internalActivityGroup->id(), "internal-activity:t1:t2");
    // Each run goes to the next answer; a user message between runs keeps them apart.
    EXPECT_EQ(build({message("u1", R::user), marked("t1", "tool_call"), message("a1", R::assistant),
                     marked("t2", "tool_call"), message("u2", R::user), marked("t3", "tool_result"),
                     message("a2", R::assistant), message("a3", R::assistant)}),
              (std::vector<std::string>{"u1", "a1[t1]", "u2", "a2[t2,t3]", "a3"}));
    // A visible item keeps its message's id even when it holds a group.
    EXPECT_EQ(items[0].id(), "a");
}

TEST(TranscriptDisplayTests, GroupLabelsCountEntriesAndSummariseTheFirstThreeKinds) {
    // Nine entries: 4 tool calls, 3 tool results, 1 reasoning, 1 setup. Setup counts in "9 items",
    // but as a fourth kind it is left out of the summary.
    const std::vector<MessageRecord> messages = {
        marked("1", "tool_call"), marked("2", "tool_result"), marked("3", "tool_call"),
        marked("4", "reasoning"), marked("5", "tool_call"),   marked("6", "tool_result"),
        marked("7", "tool_call"), marked("8", "tool_result"), marked("9", "setup")};
    const auto items = TranscriptDisplayBuilder::buildItems(messages, SourceKind::claude);
    ASSERT_EQ(items.size(), 1u);
    const auto& group = *items[0].internalActivityGroup();
    EXPECT_EQ(group.itemCountLabel(), "9 items");
    EXPECT_EQ(group.summaryLabel(), "4x Tool call | 3x Tool result | 1x Reasoning");
    // Made from the first and last entries, "1" and "9".
    EXPECT_EQ(group.id(), "internal-activity:1:9");
    // A standalone group's item takes the group's id.
    EXPECT_EQ(items[0].id(), group.id());

    // A single entry checks the singular "1 item".
    const auto one =
        TranscriptDisplayBuilder::buildItems({marked("x", "agent_planning")}, SourceKind::claude);
    EXPECT_EQ(one[0].internalActivityGroup()->itemCountLabel(), "1 item");
    EXPECT_EQ(one[0].internalActivityGroup()->summaryLabel(), "1x Agent planning");

    // A group built with no entries still has an id of its own, a zero count and an empty summary.
    const TranscriptInternalActivityGroup empty;
    EXPECT_EQ(empty.id(), "internal-activity:empty");
    EXPECT_EQ(empty.itemCountLabel(), "0 items");
    EXPECT_EQ(empty.summaryLabel(), "");
    // The labels of kinds that no group above contains.
    EXPECT_EQ(label(ActivityKind::developerPrompt), "Developer prompt");
    EXPECT_EQ(label(ActivityKind::generic), "Internal activity");
}

TEST(TranscriptDisplayTests, EntryTextFallsBackToTheToolNameOrReasoningSummaryOrTheLabel) {
    using R = ConversationRole;
    const auto text = [](const MessageRecord& m, ActivityKind kind) {
        return TranscriptDisplayBuilder::displayText(m, kind);
    };
    // The message's own text wins when it has any, with the blanks around it trimmed.
    EXPECT_EQ(text(message("m", R::assistant, "  ran the tests \n"), ActivityKind::toolCall),
              "ran the tests");
    // The text "<null>" counts as no text, so the trimmed tool name from the raw JSON is used.
    EXPECT_EQ(
        text(message("m", R::assistant, "<null>", R"({"input":{},"name":" Bash "})"), ActivityKind::toolCall),
        "Bash");
    // With no name in the raw JSON, the toolName in the metadata is used.
    EXPECT_EQ(
        text(message("m", R::assistant, "", R"({"x":1})", R"({"toolName":"Read"})"), ActivityKind::toolCall),
        "Read");
    // Member names match exactly here.
    EXPECT_EQ(text(message("m", R::assistant, "", R"({"Name":"Bash"})"), ActivityKind::toolCall),
              "Tool call");
    // Blank text falls back to the reasoning summary; its type matches in any case and its text is
    // trimmed.
    EXPECT_EQ(text(message("m", R::assistant, " ",
                           R"({"summary":[{"type":"Summary_Text","text":" Checking the parser "}]})"),
                   ActivityKind::reasoning),
              "Checking the parser");
    // Only a summary part of the summary-text type counts; any other type leaves the label.
    EXPECT_EQ(text(message("m", R::assistant, "", R"({"summary":[{"type":"other","text":"x"}]})"),
                   ActivityKind::reasoning),
              "Reasoning");
    // A tool result does not take the tool name and shows its label.
    EXPECT_EQ(text(message("m", R::assistant, "", R"({"name":"Bash"})"), ActivityKind::toolResult),
              "Tool result");
}

}  // namespace
}  // namespace tolva
