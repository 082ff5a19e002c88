/*
 * Tests RetroSummaryBuilder, which turns a list of conversation inputs into one RetroSummary
 * holding totals, per-project counts and per-facet rows such as tools, models and hooks. The tests
 * also cover normalizedProjectPath, the key that decides which project a conversation counts
 * under. Each conversation comes from a ConversationFixture, with every tool written as a JSON
 * line holding a tool_name member. The rows helper flattens a facet list into name and count pairs
 * so that a whole list, and its order, can be compared at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/Internal/RetroSummaryBuilder.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each id gets the "codex:" prefix. Every entry in tools becomes its own JSON message, and repeats
// are kept, so the tests can check that a repeated tool is counted once per conversation.
RetroConversationInput conversationUsing(const std::string& id, std::initializer_list<std::string> tools,
                                         std::optional<std::string> projectPath = std::nullopt) {
    ConversationFixture fixture("codex:" + id);
    fixture.conversation.projectPath = std::move(projectPath);
    for (const std::string& tool : tools) fixture.addJSON(R"({"tool_name":")" + tool + R"("})");
    return fixture.input();
}

// Keeps only name and conversationCount, in the summary's own order, so the ElementsAre checks
// test both the counts and the ordering.
std::vector<std::pair<std::string, std::int64_t>> rows(const std::vector<RetroFacetSummary>& facets) {
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const auto& facet : facets) result.emplace_back(facet.name, facet.conversationCount);
    return result;
}

// With no conversations every count is zero, every list is empty and quality is left unset.
TEST(RetroSummaryBuilderTest, EmptyInputGivesAnEmptyReport) {
    const RetroSummary summary = RetroSummaryBuilder::build({});
    EXPECT_EQ(summary.conversationCount, 0);
    EXPECT_EQ(summary.messageCount, 0);
    EXPECT_EQ(summary.projectCount, 0);
    EXPECT_EQ(summary.unassignedConversationCount, 0);
    EXPECT_THAT(summary.projects, IsEmpty());
    EXPECT_THAT(summary.tools, IsEmpty());
    EXPECT_FALSE(summary.quality);
}

TEST(RetroSummaryBuilderTest, ProjectKeys) {
    // Surrounding whitespace, including a newline, is trimmed before trailing slashes are removed.
    // A root of only slashes becomes "/", "~" is kept as written, and blank or absent input gives
    // no key at all.
    EXPECT_EQ(RetroSummaryBuilder::normalizedProjectPath(" /work/app/ \n"), "/work/app");
    EXPECT_EQ(RetroSummaryBuilder::normalizedProjectPath("/work/app//"), "/work/app");
    EXPECT_EQ(RetroSummaryBuilder::normalizedProjectPath("/"), "/");
    EXPECT_EQ(RetroSummaryBuilder::normalizedProjectPath("///"), "/");
    EXPECT_EQ(RetroSummaryBuilder::normalizedProjectPath("~/app"), "~/app");
    EXPECT_FALSE(RetroSummaryBuilder::normalizedProjectPath("   "));
    EXPECT_FALSE(RetroSummaryBuilder::normalizedProjectPath(std::nullopt));
}

TEST(RetroSummaryBuilderTest, CountsConversationsPerProject) {
    // Conversations 1 to 3 all normalize to "/work/app" and give a count of 3. "/work/App" stays a
    // separate project because keys keep case, which makes 2 projects. Conversations 5 to 7
    // (blank, empty and absent paths) are the 3 unassigned ones.
    const RetroSummary summary = RetroSummaryBuilder::build({
        conversationUsing("1", {}, "  /work/app/ "),
        conversationUsing("2", {}, "/work/app"),
        conversationUsing("3", {}, "/work/app//"),
        conversationUsing("4", {}, "/work/App"),
        conversationUsing("5", {}, "   "),
        conversationUsing("6", {}, ""),
        conversationUsing("7", {}),
    });
    EXPECT_EQ(summary.conversationCount, 7);
    EXPECT_EQ(summary.projectCount, 2);
    EXPECT_EQ(summary.unassignedConversationCount, 3);
    EXPECT_THAT(summary.projects,
                ElementsAre(RetroProjectSummary{"/work/app", 3}, RetroProjectSummary{"/work/App", 1}));
}

// Conversation a calls Read three times but adds only 1. The "Read" row reaches 5 because every
// conversation counts, whichever of "Read" or "read" it used. apply_patch (a, b) and Bash (a, c)
// each reach 2.
TEST(RetroSummaryBuilderTest, CountsEachConversationOncePerFacetValue) {
    const RetroSummary summary = RetroSummaryBuilder::build({
        conversationUsing("a", {"Read", "Read", "Read", "apply_patch", "Bash"}),
        conversationUsing("b", {"read", "apply_patch"}),
        conversationUsing("c", {"read", "Bash"}),
        conversationUsing("d", {"Read"}),
        conversationUsing("e", {"read"}),
    });
    EXPECT_THAT(rows(summary.tools), ElementsAre(std::pair<std::string, std::int64_t>{"Read", 5},
                                                 std::pair<std::string, std::int64_t>{"apply_patch", 2},
                                                 std::pair<std::string, std::int64_t>{"Bash", 2}));
}

// Within one conversation, the two spellings "Bash" and "bash" each add 1, so the single merged
// row shows 2. That row's id is the lower-cased "bash".
TEST(RetroSummaryBuilderTest, EachWrittenFormCountsWithinOneConversation) {
    const RetroSummary summary = RetroSummaryBuilder::build({conversationUsing("a", {"Bash", "bash"})});
    ASSERT_EQ(summary.tools.size(), 1u);
    EXPECT_EQ(summary.tools[0].conversationCount, 2);
    EXPECT_EQ(summary.tools[0].id(), "bash");
}

// One Claude conversation holds a user message, a JSON message and a blob, so that every facet
// kind and every total can be checked from a single build.
TEST(RetroSummaryBuilderTest, FillsEveryFacetAndNothingElse) {
    ConversationFixture fixture("claude:s1", SourceKind::claude);
    // The stored value 99 is set so the test can show that messageCount reports the fixture's two
    // added messages instead.
    fixture.conversation.messageCount = 99;
    fixture.add(ConversationRole::user, "run /review with $pdf, see /commands/deploy:.md");
    fixture.addJSON(R"({"model":"claude-opus-4-6","usage":{"input_tokens":10,"output_tokens":5},"costUSD":1.5,
                       "content":[{"type":"tool_use","name":"mcp__github__list"}]})");
    // The blob adds no message, but it still supplies the "Stop" hook row.
    fixture.addBlob(R"({"type":"hook_progress","hookName":"Stop"})");
    const RetroSummary summary = RetroSummaryBuilder::build({fixture.input()});

    EXPECT_EQ(summary.messageCount, 2);
    EXPECT_THAT(rows(summary.models),
                ElementsAre(std::pair<std::string, std::int64_t>{"claude-opus-4-6", 1}));
    EXPECT_THAT(rows(summary.tools),
                ElementsAre(std::pair<std::string, std::int64_t>{"mcp__github__list", 1}));
    // The empty command name of the deploy path is skipped, and its folders name no command.
    EXPECT_THAT(rows(summary.commands), ElementsAre(std::pair<std::string, std::int64_t>{"review", 1}));
    EXPECT_THAT(rows(summary.skills), ElementsAre(std::pair<std::string, std::int64_t>{"pdf", 1}));
    EXPECT_THAT(rows(summary.hooks), ElementsAre(std::pair<std::string, std::int64_t>{"Stop", 1}));
    EXPECT_THAT(rows(summary.mcps), ElementsAre(std::pair<std::string, std::int64_t>{"github", 1}));
    EXPECT_THAT(summary.plugins, IsEmpty());
    EXPECT_THAT(summary.connectors, IsEmpty());
    EXPECT_THAT(summary.modelSpeed, IsEmpty());
    EXPECT_THAT(summary.modelUsage, IsEmpty());
    EXPECT_THAT(summary.dailyActivity, IsEmpty());
    // The JSON message carries usage tokens and costUSD, yet every total stays zero, so build
    // fills only the facet rows from these inputs.
    EXPECT_EQ(summary.totalInputTokens, 0);
    EXPECT_EQ(summary.totalOutputTokens, 0);
    EXPECT_EQ(summary.totalCostUSD, 0);
    EXPECT_EQ(summary.totalEstimatedCostUSD, 0);
}

}  // namespace
}  // namespace tolva
