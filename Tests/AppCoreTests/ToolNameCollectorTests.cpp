/*
 * Tests ToolNameCollector::extractToolUsage, which walks a conversation's JSON messages, blob
 * lines and message roles to collect tool names, hook names and MCP server names into one
 * ToolUsage. It also tests extractMCPServerName, which reads the server out of an
 * "mcp__server__tool" name. withJSON builds a fixture with one JSON message per document, and the
 * helpers return just the list that a test checks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/ToolNameCollector.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the extraction over the whole fixture and returns all three lists, so each helper can pick
// one of them.
ToolNameCollector::ToolUsage usageIn(const ConversationFixture& fixture) {
    return testing::collectFrom(fixture, ToolNameCollector::extractToolUsage);
}

std::vector<std::string> toolsIn(const ConversationFixture& fixture) { return usageIn(fixture).tools; }

std::vector<std::string> hooksIn(const ConversationFixture& fixture) { return usageIn(fixture).hooks; }

ConversationFixture withJSON(std::initializer_list<std::string> documents) {
    ConversationFixture fixture;
    for (const std::string& document : documents) fixture.addJSON(document);
    return fixture;
}

TEST(ToolNameCollectorTest, ReadsToolCallsAndToolNameMembers) {
    // The type is matched case-insensitively and the name is trimmed.
    EXPECT_THAT(toolsIn(withJSON({R"({"type":"TOOL_USE","name":"  Read  "})"})), ElementsAre("Read"));
    // An empty "name" yields nothing, and tool_name still supplies the tool.
    EXPECT_THAT(toolsIn(withJSON({R"({"type":"function_call","name":"","tool_name":"Grep"})"})),
                ElementsAre("Grep"));
    // tool_name counts even outside a tool-call type.
    EXPECT_THAT(toolsIn(withJSON({R"({"type":"message","tool_name":"Bash"})"})), ElementsAre("Bash"));
    // A string member holding JSON is parsed, and the inner document is searched too.
    EXPECT_THAT(toolsIn(withJSON({R"({"payload":"{\"type\":\"tool_call\",\"toolName\":\"x\"}"})"})),
                ElementsAre("x"));
    // A tool call naming both keys contributes both texts.
    EXPECT_THAT(toolsIn(withJSON({R"({"type":"tool_use","name":"Edit","tool_name":"edit_file"})"})),
                ElementsAre("Edit", "edit_file"));
    // "name" alone counts only in a tool call; the type is lower-cased but not trimmed.
    EXPECT_THAT(
        toolsIn(withJSON({R"({"type":"text","name":"Read"})", R"({"type":" tool_use","name":"Read"})"})),
        IsEmpty());
}

// Blob lines are split on CRLF, and the blank line between them is skipped. The tool comes from a
// tool_use content block, and the second name from a tool_reference inside a tool_result.
TEST(ToolNameCollectorTest, ReadsClaudeCodeContentBlocks) {
    ConversationFixture fixture;
    fixture.addBlob(
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"ls"}}]}})"
        "\r\n\r\n"
        R"({"type":"user","message":{"content":[{"type":"tool_result","content":[{"type":"tool_reference","tool_name":"TaskCreate"}]}]}})");
    EXPECT_THAT(toolsIn(fixture), ElementsAre("Bash", "TaskCreate"));
}

// A tool-role message adds "Tool Message" only when nothing ahead of it has named a tool. If a
// named tool follows the tool message, both appear, with the name listed first.
TEST(ToolNameCollectorTest, PlaceholderOnlyWhenAToolMessageComesBeforeAnyName) {
    ConversationFixture onlyToolMessage;
    onlyToolMessage.add(ConversationRole::tool, "output");
    EXPECT_THAT(toolsIn(onlyToolMessage), ElementsAre("Tool Message"));

    ConversationFixture blobNamesATool;
    blobNamesATool.addBlob(R"({"tool_name":"Read"})");
    blobNamesATool.add(ConversationRole::tool, "output");
    EXPECT_THAT(toolsIn(blobNamesATool), ElementsAre("Read"));

    ConversationFixture toolMessageFirst;
    toolMessageFirst.add(ConversationRole::tool, "output");
    toolMessageFirst.addJSON(R"({"type":"tool_use","name":"Edit"})");
    EXPECT_THAT(toolsIn(toolMessageFirst), ElementsAre("Edit", "Tool Message"));

    // The message's own JSON is walked before the test.
    ConversationFixture toolMessageNamesItself;
    toolMessageNamesItself.addJSON(R"({"tool_name":"Grep"})", ConversationRole::tool);
    EXPECT_THAT(toolsIn(toolMessageNamesItself), ElementsAre("Grep"));
}

TEST(ToolNameCollectorTest, DerivesMCPServersFromToolNames) {
    ConversationFixture fixture;
    // "github" appears once even though two tools use it. "mcp__broken" has no second separator,
    // "mcp____x" has an empty server and "MCP__a__b" uses an upper-case prefix, so none of them
    // gives a server.
    for (const char* tool : {"mcp__github__create_issue", "mcp__github__list", "mcp__my_db__query",
                             "mcp__broken", "mcp____x", "MCP__a__b", "Read"}) {
        fixture.addJSON(std::string(R"({"tool_name":")") + tool + R"("})");
    }
    EXPECT_THAT(usageIn(fixture).mcps, ElementsAre("github", "my_db"));
    // Only the part between the first two separators is taken, and "mcp__" alone gives no server.
    EXPECT_EQ(ToolNameCollector::extractMCPServerName("mcp__a__b__c"), "a");
    EXPECT_FALSE(ToolNameCollector::extractMCPServerName("mcp__"));
}

TEST(ToolNameCollectorTest, ReadsHookProgressNames) {
    // The type is trimmed and lower-cased, so " Hook_Progress " matches. An empty hookName falls
    // back to hookEvent, surrounding quotes are removed from hook_name, and a nested data object
    // of type "hookprogress" counts. A hook record with no name, and a plain progress record, add
    // nothing.
    ConversationFixture fixture = withJSON({
        R"({"type":" Hook_Progress ","hookName":"","hookEvent":"PreToolUse"})",
        R"({"type":"hook_progress","hook_name":"\"lint\""})",
        R"({"type":"progress","data":{"type":"hookprogress","hookName":"x"}})",
        R"({"type":"hook_progress"})",
        R"({"type":"progress","hookName":"not a hook record"})",
    });
    EXPECT_THAT(hooksIn(fixture), ElementsAre("lint", "PreToolUse", "x"));
}

// When both hookName and hookEvent are present, the hookName text is the one kept.
TEST(ToolNameCollectorTest, ReadsHookNamesFromClaudeCodeProgressLines) {
    ConversationFixture fixture;
    fixture.addBlob(
        R"({"type":"progress","data":{"type":"hook_progress","hookEvent":"SessionStart","hookName":"SessionStart:startup"}})");
    EXPECT_THAT(hooksIn(fixture), ElementsAre("SessionStart:startup"));
}

}  // namespace
}  // namespace tolva
