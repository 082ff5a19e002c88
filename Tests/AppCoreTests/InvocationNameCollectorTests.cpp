/*
 * Checks how slash-command names and skill names are pulled out of conversations.
 * extractCommandNames and extractSkillNames work on plain text and return sets;
 * extractCommandsAndSkills walks a fixture's messages and collects both lists through
 * testing::collectFrom. The parameterized tables fix which text forms count and which are read as
 * paths, variables or ordinary words. The fixture tests show which message roles are read and
 * which invocation fields are searched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestRecords.h"
#include "AppCore/InvocationNameCollector.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One table row: the input text and the exact set of names expected.
struct TextCase {
    std::string text;
    std::set<std::string> names;
};

class CommandTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTextTest, FindsCommandNames) {
    EXPECT_EQ(InvocationNameCollector::extractCommandNames(GetParam().text), GetParam().names)
        << "text: " << GetParam().text;
}

// A name after a colon is taken alone ("/fix:all" gives "all"). A name followed by "/" is a
// folder, a file under a commands folder gives its stem unless nested deeper, and a name must not
// start with a digit. "deploy:.md" yields an empty name.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandTextTest,
    ::testing::Values(TextCase{"Run /review now", {"review"}}, TextCase{"`/fix:all", {"all"}},
                      TextCase{"/frontend:deploy", {"deploy"}}, TextCase{"see path/to/x", {}},
                      // A name followed by "/" is a folder of a path.
                      TextCase{"/usr/bin", {}}, TextCase{"ls /Users/dev/project/src", {}},
                      TextCase{"cd /home/me && /tmp/run.sh", {}}, TextCase{"/frontend:deploy/x", {}},
                      TextCase{"/workspace/a then /review", {"review"}},
                      TextCase{".claude/commands/ship.md", {"ship"}},
                      TextCase{"open /commands/ship.md", {"ship"}}, TextCase{"/commands/git/commit.md", {}},
                      TextCase{"(/plan) and [/test]", {"plan", "test"}},
                      TextCase{"x /commands/deploy:.md", {""}}, TextCase{"no commands here", {}},
                      TextCase{"a /9lives", {}}));

class SkillTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SkillTextTest, FindsSkillNames) {
    EXPECT_EQ(InvocationNameCollector::extractSkillNames(GetParam().text), GetParam().names)
        << "text: " << GetParam().text;
}

// A "$" name counts only at a word start and with more than one character, and "$API_KEY" does not
// count. A "use the X skill" phrase needs the singular "skill", and the folder "gstack-ship" gives
// "ship".
INSTANTIATE_TEST_SUITE_P(
    Texts, SkillTextTest,
    ::testing::Values(TextCase{"$pdf", {"pdf"}}, TextCase{"$API_KEY", {}}, TextCase{"$HOME", {"HOME"}},
                      TextCase{"a$pdf", {}}, TextCase{"/$pdf", {}},
                      TextCase{"Use the frontend-design skill", {"frontend-design"}},
                      TextCase{"USING Review SKILL", {"Review"}},
                      TextCase{"~/.claude/skills/gstack-ship/SKILL.md", {"ship"}},
                      TextCase{"$docs:review", {"review"}}, TextCase{"$a", {}},
                      TextCase{"Use the pdf skills", {}}, TextCase{"$tool:", {""}},
                      TextCase{"running  xlsx skill now", {"xlsx"}},
                      // A determiner or pronoun where the name stands.
                      TextCase{"after using that skill", {}}, TextCase{"Use This skill", {}},
                      TextCase{"load the same skill again", {}}, TextCase{"run your skill", {}},
                      TextCase{"use the thesis skill", {"thesis"}}, TextCase{"no skills here", {}}));

// Both helpers run the full collection and keep one of its two lists.
std::vector<std::string> commandsIn(const ConversationFixture& fixture) {
    return testing::collectFrom(fixture, InvocationNameCollector::extractCommandsAndSkills).commands;
}

std::vector<std::string> skillsIn(const ConversationFixture& fixture) {
    return testing::collectFrom(fixture, InvocationNameCollector::extractCommandsAndSkills).skills;
}

TEST(InvocationNameCollectorTest, ReadsTextOnlyOfUserAndAssistantMessages) {
    ConversationFixture fixture;
    fixture.add(ConversationRole::user, "please /review and use $pdf");
    fixture.add(ConversationRole::assistant, "running /test with the xlsx skill... Use the docx skill");
    // Text of the system and tool messages is ignored, but the invocation payload on the system
    // message still yields "lint".
    fixture.add(ConversationRole::system, "/deploy $secret",
                R"({"type":"tool_use","input":{"command":"/lint"}})");
    fixture.add(ConversationRole::tool, "/ship $other");
    EXPECT_THAT(commandsIn(fixture), ElementsAre("lint", "review", "test"));
    // Only "docx" is expected: "xlsx" follows "with the", not a verb such as "Use".
    EXPECT_THAT(skillsIn(fixture), ElementsAre("docx", "pdf"));
}

TEST(InvocationNameCollectorTest, ReadsCommandsFromInvocationArguments) {
    ConversationFixture fixture;
    // A command is found in an invocation's input command, or in arguments given as a JSON string,
    // but not in a description field or outside any invocation.
    fixture.addJSON(R"({"type":"tool_use","name":"SlashCommand","input":{"command":"/review"}})");
    fixture.addJSON(R"({"name":"Bash","arguments":"{\"command\":\"cat /commands/x.md\"}"})");
    fixture.addJSON(R"({"type":"tool_use","name":"Bash","input":{"description":"/ignored"}})");
    fixture.addJSON(R"({"note":"/outside an invocation"})");
    EXPECT_THAT(commandsIn(fixture), ElementsAre("review", "x"));
}

TEST(InvocationNameCollectorTest, ReadsSkillsFromInvocationPathsOnly) {
    ConversationFixture readsSkillFile;
    // Only the path of a skill file read by an invocation names a skill; the Skill invocation and
    // the "$docx" text inside function_call arguments are expected to give nothing.
    readsSkillFile.addBlob(
        R"({"type":"tool_use","name":"Read","input":{"file_path":"/Users/a/.claude/skills/pdf/SKILL.md"}})");
    readsSkillFile.addJSON(R"({"type":"tool_use","name":"Skill","input":{"skill":"xlsx"}})");
    readsSkillFile.addJSON(R"({"type":"function_call","arguments":{"path":"$docx and use the pptx skill"}})");
    EXPECT_THAT(skillsIn(readsSkillFile), ElementsAre("pdf"));

    // A string outside an invocation is not read as JSON by the skill walk, while the command walk
    // reads it and matches the invocation's arguments.
    ConversationFixture embedded;
    // The invocation sits inside a string field, so the skill walk skips it while the command walk
    // still finds "/ship" in its text.
    embedded.addJSON(
        R"({"payload":"{\"type\":\"tool_use\",\"name\":\"Read\",\"input\":{\"file_path\":\"/Users/a/.claude/skills/pdf/SKILL.md /ship\"}}"})");
    EXPECT_THAT(skillsIn(embedded), IsEmpty());
    EXPECT_THAT(commandsIn(embedded), ElementsAre("ship"));
}

TEST(InvocationNameCollectorTest, KeepsNamesThatDifferOnlyInCase) {
    ConversationFixture fixture;
    // Names are kept case-sensitively, so both spellings come back.
    fixture.add(ConversationRole::user, "/Build then /build");
    EXPECT_THAT(commandsIn(fixture), ::testing::UnorderedElementsAre("Build", "build"));
}

}  // namespace
}  // namespace tolva
