/*
 * Tests SkillRecord's derived values: the id, canonical identifier, slash command name, argument
 * hint and invocability. It also tests skillInvocationSyntax per host and SkillScope's JSON text.
 * Each test builds records with makeRecord from a host, folder name and optional front matter
 * name, then edits fields directly between checks to switch cases.
 */
#include <gtest/gtest.h>

#include "Platform/Error.h"
#include "Skills/SkillRecord.h"
#include "SkillsTests/SkillTestSupport.h"

namespace tolva {
namespace {

using testing::makeRecord;

TEST(SkillRecordTests, IdIsTheHostAndTheFolderName) {
    // The id is the host's case name, a colon and the folder name, so two hosts with the same
    // folder stay distinct.
    EXPECT_EQ(makeRecord(SkillHostKind::claudeCode, "my-skill").id(), "claudeCode:my-skill");
    EXPECT_EQ(makeRecord(SkillHostKind::openCode, "my-skill").id(), "openCode:my-skill");
}

TEST(SkillRecordTests, CanonicalIdentifierTakesTheFrontMatterNameOnlyForVersionFolders) {
    struct Case {
        std::string directoryName;
        std::optional<std::string> frontmatterName;
        std::string expected;
    };
    // The front matter name replaces the folder name only when the folder is version-like and the
    // name normalises. Otherwise the folder name is used, trimmed when it normalises and left raw
    // when it does not ("   ", "..").
    const Case cases[] = {
        {"1.2.3", std::nullopt, "1.2.3"},
        {"1.2.3", "  tidy  ", "tidy"},
        {"1.2.3", "a/b", "1.2.3"},
        {"1.2.3", "..", "1.2.3"},
        {"notes", "tidy", "notes"},
        {"a\\b", std::nullopt, "a\\b"},
        {"  spaced  ", std::nullopt, "spaced"},
        {"   ", std::nullopt, "   "},
        {"..", std::nullopt, ".."},
    };
    for (const Case& c : cases) {
        const SkillRecord record = makeRecord(SkillHostKind::codex, c.directoryName, c.frontmatterName);
        EXPECT_EQ(record.canonicalIdentifier(), c.expected) << c.directoryName;
        // The install folder name matches the canonical identifier in every case above.
        EXPECT_EQ(record.preferredInstallDirectoryName(), c.expected);
    }
}

TEST(SkillRecordTests, CommandNameComesFromTheBodyElseFromTheFolderAboveAVersionFolder) {
    SkillRecord plugin = makeRecord(SkillHostKind::claudeCode, "1.4.0");
    plugin.sourcePath = "/home/al/.claude/plugins/cache/linter/1.4.0/SKILL.md";
    EXPECT_EQ(plugin.userInvocationCommandName(), "linter");
    plugin.bodyMarkdown = "# /lint-all files";
    // A body heading overrides the folder: "# /lint-all" cuts at the dash to lint.
    EXPECT_EQ(plugin.userInvocationCommandName(), "lint");

    SkillRecord global = makeRecord(SkillHostKind::claudeCode, "2.0");
    global.sourcePath = "/home/al/.claude/skills/2.0/SKILL.md";
    EXPECT_EQ(global.userInvocationCommandName(), "skills");

    SkillRecord codex = makeRecord(SkillHostKind::codex, "1.0.0");
    codex.sourcePath = "/home/al/codex/1.0.0/SKILL.md";
    // A parent named codex gives nothing while Codex is accepted, so this exclusion is
    // case-sensitive.
    EXPECT_EQ(codex.userInvocationCommandName(), std::nullopt);
    codex.sourcePath = "/home/al/Codex/1.0.0/SKILL.md";
    EXPECT_EQ(codex.userInvocationCommandName(), "Codex");

    EXPECT_EQ(makeRecord(SkillHostKind::codex, "notes").userInvocationCommandName(), std::nullopt);
}

TEST(SkillRecordTests, UserInvocableFollowsTheFrontMatterElseAHintOrACommand) {
    SkillRecord record = makeRecord(SkillHostKind::claudeCode, "review");
    EXPECT_FALSE(record.isUserInvocableCommand());
    // A blank hint trims to nothing, so it neither shows nor makes the record invocable.
    record.frontmatter.argumentHint = "   ";
    EXPECT_EQ(record.invocationArgumentHint(), std::nullopt);
    EXPECT_FALSE(record.isUserInvocableCommand());
    record.frontmatter.argumentHint = " [file] ";
    EXPECT_EQ(record.invocationArgumentHint(), "[file]");
    EXPECT_TRUE(record.isUserInvocableCommand());
    record.frontmatter.argumentHint.reset();
    record.bodyMarkdown = "# /review";
    EXPECT_TRUE(record.isUserInvocableCommand());
    record.frontmatter.argumentHint = "[file]";
    // An explicit user-invocable false overrides both a hint and a heading command.
    record.frontmatter.userInvocable = false;
    EXPECT_FALSE(record.isUserInvocableCommand());
}

TEST(SkillRecordTests, InvocationSyntaxOfARecordOnEachKindOfHost) {
    SkillRecord review = makeRecord(SkillHostKind::cursor, "review");
    review.frontmatter.argumentHint = "[file]";
    // Claude Code gets a slash command with the hint; Codex always uses $ and the identifier,
    // invocable or not.
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::claudeCode, review), "/review [file]");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::codex, review), "$review");

    SkillRecord notes = makeRecord(SkillHostKind::cursor, "notes");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::claudeCode, notes), "notes");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::codex, notes), "$notes");

    SkillRecord versioned = makeRecord(SkillHostKind::claudeCode, "1.0.0", "tidy");
    versioned.bodyMarkdown = "# /tidy-up";
    // On goose the versioned record gives /tidy, cut from the body heading "# /tidy-up".
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::goose, versioned), "/tidy");

    // An empty folder name is inserted as is, leaving two spaces in the sentence.
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::geminiCLI, makeRecord(SkillHostKind::codex, "")),
              "Use the  skill");
}

TEST(SkillRecordTests, ScopeEncodesAsItsRawText) {
    EXPECT_EQ(Json(SkillScope::pluginInstalled), Json("pluginInstalled"));
    EXPECT_EQ(Json("project").get<SkillScope>(), SkillScope::project);
    // Decoding matches case exactly, so "Global" throws instead of mapping to global.
    EXPECT_THROW(Json("Global").get<SkillScope>(), DecodingError);
}

}  // namespace
}  // namespace tolva
