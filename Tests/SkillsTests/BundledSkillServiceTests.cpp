/*
 * Tests the service that writes one built-in skill file: first a copy under Application Support,
 * then one copy into each named host's global skills folder. A copy is rewritten only when it is
 * missing or differs, and older version-named folders of the skill are removed. The first host
 * that fails ends the call with an Error. presentHosts finds host tools by their folders, and each
 * test starts from a fresh temporary home.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "Platform/Error.h"
#include "Skills/BundledSkillService.h"
#include "SkillsTests/SkillTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::TemporaryDirectory;

// FNV-1a over the bytes: a stand-in for the whole text that a changed character cannot keep.
std::uint64_t fingerprint(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Each byte is XORed in before the multiply, so changing a byte or moving one almost always
    // changes the result.
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

std::vector<SkillHostKind> everyHost() {
    const auto hosts = allCases<SkillHostKind>();
    // The host cases are copied into a vector so they compare directly with the result of
    // ensureInstalled.
    return {hosts.begin(), hosts.end()};
}

class BundledSkillServiceTests : public ::testing::Test {
protected:
    fs::path at(std::string_view relative) const { return home.path() / fs::path(relative); }
    fs::path bundledFile() const {
        return at("Library/Application Support/Tolva/BundledSkills/tolva/SKILL.md");
    }
    std::vector<SkillHostKind> ensure() const {
        return BundledSkillService::ensureInstalled(environment, everyHost());
    }

    TemporaryDirectory home;
    // Members are initialized in declaration order, and this one reads home, so home must stay
    // declared above it.
    AppRuntimeEnvironment environment{home.path()};
    std::string_view text = BundledSkillService::builtInDefinition().skillText;
};

TEST_F(BundledSkillServiceTests, TheBuiltInTextIsExactlyTheSkillsThirtyTwoLines) {
    EXPECT_EQ(BundledSkillService::builtInDefinition().directoryName, "tolva");
    EXPECT_EQ(text.size(), 1404u);
    // Thirty-two lines are joined by 31 newlines, because the text ends on the closing fence with
    // no newline after it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);
    EXPECT_TRUE(
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(text.starts_with("---\nname: tolva\ndescription: Use when you need grounded analytics"));
    EXPECT_TRUE(text.ends_with("tolva get conversation <id>\n```"));
    // Pinned to a fixed hash, so any edit to the text fails here.
    EXPECT_EQ(fingerprint(text), 0x22331fcc48669f04ULL);
}

TEST_F(BundledSkillServiceTests, TheBuiltInFileReadsBackAsTheTolvaSkill) {
    const SkillRecord record =
        BundledSkillService::materialize(BundledSkillService::builtInDefinition(), environment);
    EXPECT_EQ(contentOf(bundledFile()), text);
    EXPECT_EQ(record.sourcePath, bundledFile().string());
    EXPECT_EQ(record.name, "tolva");
    // Only the first 28 characters of the description are checked.
    EXPECT_EQ(record.skillDescription.substr(0, 28), "Use when you need grounded a");
    EXPECT_EQ(record.version, "1.0.0");
    EXPECT_EQ(record.frontmatter.userInvocable, true);
    EXPECT_TRUE(record.bodyMarkdown.starts_with("# /tolva - Tolva analytics CLI\n\nUse this skill"));
    EXPECT_EQ(record.canonicalIdentifier(), "tolva");
    EXPECT_EQ(record.userInvocationCommandName(), "tolva");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::claudeCode, record), "/tolva");
    EXPECT_EQ(skillInvocationSyntax(SkillHostKind::codex, record), "$tolva");
    // The Tolva folder created on the way to the copy must be owner-only.
    EXPECT_EQ(fs::status(at("Library/Application Support/Tolva")).permissions(), fs::perms(0700));
}

TEST_F(BundledSkillServiceTests, FirstRunInstallsIntoEveryHostAndASecondRunIntoNone) {
    // The first run reports every host in host order. A second run reports none, since every copy
    // already matches.
    EXPECT_EQ(ensure(), everyHost());
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        EXPECT_EQ(contentOf(globalSkillsDirectories(host, home.path()).front() / "tolva/SKILL.md"), text)
            << rawValue(host);
    }
    EXPECT_EQ(contentOf(at(".claude/skills/tolva/SKILL.md")), text);
    EXPECT_TRUE(ensure().empty());
}

// A tool counts as present by its own folder; only the hosts named are written.
TEST_F(BundledSkillServiceTests, OnlyPresentToolsAreHostsAndOnlyNamedHostsAreWritten) {
    EXPECT_TRUE(BundledSkillService::presentHosts(environment).empty());
    fs::create_directories(at(".claude"));
    fs::create_directories(at(".config/opencode"));
    fs::create_directories(at(".config/goose-other"));
    // A plain file with a host's folder name does not make that host present, and neither does a
    // folder with a different name.
    home.write(".codex", "a file, not Codex's folder");
    EXPECT_EQ(BundledSkillService::presentHosts(environment),
              (std::vector{SkillHostKind::claudeCode, SkillHostKind::openCode}));

    EXPECT_EQ(BundledSkillService::ensureInstalled(environment, {SkillHostKind::openCode}),
              (std::vector{SkillHostKind::openCode}));
    EXPECT_EQ(contentOf(at(".config/opencode/skills/tolva/SKILL.md")), text);
    // Only the named host is written; a host that is present but left out of the list gets no
    // skills folder.
    EXPECT_FALSE(fs::exists(at(".claude/skills")));
    EXPECT_TRUE(BundledSkillService::ensureInstalled(environment, {}).empty());
    EXPECT_EQ(contentOf(bundledFile()), text);  // the application-support copy is written all the same
}

TEST_F(BundledSkillServiceTests, OnlyMissingOrDifferingCopiesAreRewritten) {
    ensure();
    const fs::path exact = at(".codex/skills/tolva/SKILL.md");
    // The inode shows whether a file was replaced, and an exact copy must keep its inode.
    const auto exactInode = files::linkStatus(exact).inode;
    // A copy that only adds a trailing newline still differs, so it is rewritten just like a
    // user's edit or a removed folder.
    home.write(".cursor/skills/tolva/SKILL.md", std::string(text) + "\n");
    home.write(".gemini/skills/tolva/SKILL.md", "edited by the user");
    fs::remove_all(at(".chatgpt/skills/tolva"));

    // Rewritten hosts are reported in host order, not in the order their copies were damaged.
    EXPECT_EQ(ensure(),
              (std::vector{SkillHostKind::chatgpt, SkillHostKind::cursor, SkillHostKind::geminiCLI}));
    EXPECT_EQ(files::linkStatus(exact).inode, exactInode);
    EXPECT_EQ(contentOf(at(".cursor/skills/tolva/SKILL.md")), text);
    EXPECT_EQ(contentOf(at(".gemini/skills/tolva/SKILL.md")), text);
}

TEST_F(BundledSkillServiceTests, TheApplicationSupportCopyIsWrittenOnlyWhenItDiffers) {
    BundledSkillService::materialize(BundledSkillService::builtInDefinition(), environment);
    const auto inode = files::linkStatus(bundledFile()).inode;
    BundledSkillService::materialize(BundledSkillService::builtInDefinition(), environment);
    EXPECT_EQ(files::linkStatus(bundledFile()).inode, inode);

    home.write("Library/Application Support/Tolva/BundledSkills/tolva/SKILL.md", "edited by hand");
    home.write("Library/Application Support/Tolva/BundledSkills/tolva/extra.txt", "x");
    EXPECT_EQ(ensure(), everyHost());
    EXPECT_EQ(contentOf(bundledFile()), text);
    EXPECT_EQ(contentOf(at(".codex/skills/tolva/SKILL.md")), text);
}

TEST_F(BundledSkillServiceTests, AnOlderVersionFolderOfTheSkillGivesWayToTolva) {
    home.write(".claude/skills/0.9.0/SKILL.md", "---\nname: tolva\nversion: 0.9.0\n---\nOld.");
    home.write(".claude/skills/notes/SKILL.md", "---\nname: tolva\n---\nSomething else.");
    ensure();
    // Only the folder named like a version goes. A folder with another name is kept, even though
    // its name field is the same.
    EXPECT_FALSE(fs::exists(at(".claude/skills/0.9.0")));
    EXPECT_TRUE(fs::exists(at(".claude/skills/notes/SKILL.md")));
    EXPECT_EQ(contentOf(at(".claude/skills/tolva/SKILL.md")), text);
}

TEST_F(BundledSkillServiceTests, AFailingHostEndsTheCallAndLaterHostsAreNotTried) {
    home.write(".chatgpt", "a file where the folder should be");
    EXPECT_THROW(ensure(), Error);
    // Hosts before the blocked one in host order were written; the host after it was never tried.
    EXPECT_TRUE(fs::exists(at(".claude/skills/tolva/SKILL.md")));
    EXPECT_TRUE(fs::exists(at("Library/Application Support/Claude/skills/tolva/SKILL.md")));
    EXPECT_FALSE(fs::exists(at(".codex")));
}

TEST_F(BundledSkillServiceTests, AnUnreadableBuiltInFileIsAnInvalidSkill) {
    const BundledSkillDefinition invalid{"broken", "\xFF not UTF-8"};
    try {
        BundledSkillService::materialize(invalid, environment);
        FAIL() << "no error";
    } catch (const BundledSkillError& error) {
        // The error text names the definition's folder name.
        EXPECT_EQ(error.description(), "Bundled skill is invalid: broken.");
    }
}

TEST_F(BundledSkillServiceTests, AFileWhereTheBuiltInFolderShouldBeFailsTheCall) {
    home.write("Library/Application Support/Tolva/BundledSkills", "a file where the folder should be");
    EXPECT_THROW(ensure(), Error);
    // The Application Support copy is written before any host, so a failure there leaves every
    // host untouched.
    EXPECT_FALSE(fs::exists(at(".claude")));
}

}  // namespace
}  // namespace tolva
