/*
 * Tests the skill sync service's install, remove, sync-to-all-hosts and batch remove operations
 * inside a temporary home folder, judging each result by the exact folder tree that treeOf lists.
 * The fixture writes skill folders under `home` and builds SkillRecords the way the scan service
 * does, through parseSkillFile or scanClaudePlugins on a written plugins file. It passes them to
 * the service with an AppRuntimeEnvironment rooted at `home`. Failures are checked either as any
 * thrown Error or, through failureOf, as one exact SkillSyncError case. The "Mend" tests cover the
 * guards: unusable names, plugin folders outside the plugins folder, protected folders,
 * overlapping source and destination, and a link swapped in mid-run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Skills/SkillScanService.h"
#include "Skills/SkillSyncService.h"
#include "SkillsTests/SkillTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::makeLink;
using testing::skillText;
using testing::TemporaryDirectory;

// Every entry below a folder, links not followed, as sorted relative paths ("name -> target" for links).
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> entries;
    // The default iterator options do not descend through directory links, so a link appears as
    // one entry with its target and nothing below it is listed.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        std::string entry = fs::relative(it->path(), folder).string();
        if (it->is_symlink()) entry += " -> " + fs::read_symlink(it->path()).string();
        entries.push_back(entry);
    }
    // Directory iteration order is not fixed by the file system, so sorting lets whole trees be
    // compared with EXPECT_EQ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

class SkillSyncServiceTests : public ::testing::Test {
protected:
    fs::path at(std::string_view relative) const { return home.path() / fs::path(relative); }
    // Rooting the environment at the temporary home makes every host's skills folder resolve under
    // `home`, so no test touches the real user folders.
    AppRuntimeEnvironment env() const { return AppRuntimeEnvironment(home.path()); }

    // The record a scan makes of the skill folder `relative` (which must hold a SKILL.md).
    SkillRecord recordAt(std::string_view relative, SkillHostKind host = SkillHostKind::claudeCode,
                         SkillScope scope = SkillScope::global) const {
        const fs::path folder = at(relative);
        // The folder's last component is passed as the directory name, which is how a scan names a
        // record; for "bad\nname" that name holds the newline.
        auto record = SkillScanService::parseSkillFile(folder / "SKILL.md",
                                                       paths::lastComponent(folder.string()), host, scope);
        // Printing `relative` tells which folder failed to parse, and value_or lets the test go on
        // with an empty record instead of stopping.
        EXPECT_TRUE(record.has_value()) << relative;
        return record.value_or(SkillRecord{});
    }

    SkillRecord claudeTidy() const {
        home.write(".claude/skills/tidy/SKILL.md", skillText("tidy"));
        // A file in a subfolder checks that copies carry nested folders, not just SKILL.md.
        home.write(".claude/skills/tidy/scripts/clean.sh", "echo clean");
        return recordAt(".claude/skills/tidy");
    }

    // A plugin record whose install path the plugins file gives as `installPath`.
    SkillRecord pluginAt(const std::string& installPath) const {
        // The plugins file holds one plugin with one install entry, and `installPath` is pasted
        // into the JSON text as it stands.
        home.write(".claude/plugins/installed_plugins.json",
                   R"({"plugins": {"p@m": [{"installPath": ")" + installPath + R"("}]}})");
        const std::vector<SkillRecord> plugins = SkillScanService::scanClaudePlugins(home.path());
        // Each test relies on exactly one plugin record; an empty scan yields a default record so
        // the caller's later checks still run and fail visibly.
        EXPECT_EQ(plugins.size(), 1u);
        return plugins.empty() ? SkillRecord{} : plugins.front();
    }

    template <class Call>
    SkillSyncError::Case failureOf(Call call) const {
        // Only a SkillSyncError is caught here; any other exception leaves the lambda and fails
        // the test on its own.
        try {
            call();
        } catch (const SkillSyncError& error) {
            return error.errorCase();
        }
        // When nothing is thrown, the failure is recorded and noTargetDirectory is returned, so
        // the caller's comparison also fails unless it expects that case.
        ADD_FAILURE() << "no SkillSyncError";
        return SkillSyncError::Case::noTargetDirectory;
    }

    TemporaryDirectory home;
    // A second temporary folder that is not under `home`, used for plugin install paths that lie
    // outside the home folder.
    TemporaryDirectory outside;
};

TEST_F(SkillSyncServiceTests, InstallCreatesTheSkillsFolderAndReplacesTheCopyWholesale) {
    const SkillRecord tidy = claudeTidy();
    SkillSyncService::installSkill(tidy, SkillHostKind::codex, env());
    EXPECT_EQ(treeOf(at(".codex/skills")),
              (std::vector<std::string>{"tidy", "tidy/SKILL.md", "tidy/scripts", "tidy/scripts/clean.sh"}));
    // A file added by hand to the copy, together with a changed source file, shows that the second
    // install replaces the copy entirely: the added file is gone and the new body is present.
    home.write(".codex/skills/tidy/added-by-hand", "x");
    home.write(".claude/skills/tidy/SKILL.md", skillText("tidy", "New body."));
    SkillSyncService::installSkill(tidy, SkillHostKind::codex, env());
    EXPECT_EQ(treeOf(at(".codex/skills")),
              (std::vector<std::string>{"tidy", "tidy/SKILL.md", "tidy/scripts", "tidy/scripts/clean.sh"}));
    EXPECT_EQ(contentOf(at(".codex/skills/tidy/SKILL.md")), skillText("tidy", "New body."));
}

TEST_F(SkillSyncServiceTests, InstallRemovesOlderCopiesOfTheSameSkillOnly) {
    const SkillRecord tidy = claudeTidy();
    // Of these, the version-named "2.0.0" (front matter "tidy") and " tidy " (no front matter) are
    // removed. "notes", which also says "tidy", and the hidden ".old" and "3.0.0" without a
    // SKILL.md are kept.
    home.write(".codex/skills/2.0.0/SKILL.md", skillText("tidy"));
    home.write(".codex/skills/ tidy /SKILL.md", "no front matter");
    home.write(".codex/skills/notes/SKILL.md", skillText("tidy"));
    home.write(".codex/skills/.old/SKILL.md", skillText("tidy"));
    home.write(".codex/skills/3.0.0/README", "no skill file");
    SkillSyncService::installSkill(tidy, SkillHostKind::codex, env());
    EXPECT_EQ(
        treeOf(at(".codex/skills")),
        (std::vector<std::string>{".old", ".old/SKILL.md", "3.0.0", "3.0.0/README", "notes", "notes/SKILL.md",
                                  "tidy", "tidy/SKILL.md", "tidy/scripts", "tidy/scripts/clean.sh"}));
}

TEST_F(SkillSyncServiceTests, InstallUsesTheCanonicalNameAndTheHostsFirstFolder) {
    home.write(".claude/skills/1.0.0/SKILL.md", skillText("tidy"));
    home.write(".config/opencode/skill/tidy/SKILL.md", "older layout");
    // The source folder is named "1.0.0" but its front matter says "tidy", so the copy goes to
    // opencode's "skills" folder as "tidy", and the older "skill" layout folder is left alone.
    SkillSyncService::installSkill(recordAt(".claude/skills/1.0.0"), SkillHostKind::openCode, env());
    EXPECT_EQ(contentOf(at(".config/opencode/skills/tidy/SKILL.md")), skillText("tidy"));
    EXPECT_EQ(contentOf(at(".config/opencode/skill/tidy/SKILL.md")), "older layout");
}

TEST_F(SkillSyncServiceTests, InstallFailuresLeaveTheHostsFolderAsItWas) {
    const SkillRecord tidy = claudeTidy();
    home.write(".codex/skills/tidy/SKILL.md", "current copy");
    // The source is deleted after its record was made, so the install has nothing to copy and must
    // throw before it touches the existing Codex copy.
    fs::remove_all(at(".claude/skills/tidy"));
    EXPECT_THROW(SkillSyncService::installSkill(tidy, SkillHostKind::codex, env()), Error);
    EXPECT_EQ(treeOf(at(".codex/skills")), (std::vector<std::string>{"tidy", "tidy/SKILL.md"}));

    // A regular file where Cursor's folder would be makes creating its skills folder impossible,
    // so the install throws.
    home.write(".cursor", "a file where the folder should be");
    const SkillRecord again = claudeTidy();
    EXPECT_THROW(SkillSyncService::installSkill(again, SkillHostKind::cursor, env()), Error);
}

TEST_F(SkillSyncServiceTests, RemoveDeletesTheFolderAndNamesAVanishedSkillsFile) {
    const SkillRecord tidy = claudeTidy();
    SkillSyncService::removeSkill(tidy, env());
    EXPECT_FALSE(fs::exists(at(".claude/skills/tidy")));
    // Only the skill's own folder goes; the host's skills folder stays.
    EXPECT_TRUE(fs::is_directory(at(".claude/skills")));
    try {
        SkillSyncService::removeSkill(tidy, env());
        FAIL() << "no error";
    } catch (const SkillSyncError& error) {
        // The second removal finds no SKILL.md, and the description names its full path.
        EXPECT_EQ(error.description(),
                  "Skill not found at " + at(".claude/skills/tidy/SKILL.md").string() + ".");
    }
}

TEST_F(SkillSyncServiceTests, SyncInstallsIntoEveryOtherHostInOrderAndStopsAtTheFirstFailure) {
    const SkillRecord tidy = claudeTidy();
    const auto hosts = allCases<SkillHostKind>();
    std::set<SkillHostKind> everyOther(hosts.begin(), hosts.end());
    everyOther.erase(SkillHostKind::claudeCode);
    // The third argument is a set of hosts that are skipped. With every host but the source's own
    // listed, nothing is installed, the result is empty and no Codex folder is made.
    EXPECT_TRUE(SkillSyncService::syncSkillToAllHosts(tidy, env(), everyOther).empty());
    EXPECT_FALSE(fs::exists(at(".codex")));

    // The returned hosts are the ones installed into, in order; the source host claudeCode never
    // appears, and skipped Codex gets no folder.
    EXPECT_EQ(SkillSyncService::syncSkillToAllHosts(tidy, env(), {SkillHostKind::codex}),
              (std::vector{SkillHostKind::claudeApp, SkillHostKind::chatgpt, SkillHostKind::cursor,
                           SkillHostKind::openCode, SkillHostKind::goose, SkillHostKind::geminiCLI}));
    EXPECT_FALSE(fs::exists(at(".codex")));
    EXPECT_EQ(contentOf(at(".gemini/skills/tidy/scripts/clean.sh")), "echo clean");

    TemporaryDirectory other;
    other.write(".claude/skills/tidy/SKILL.md", skillText("tidy"));
    other.write(".cursor", "a file where the folder should be");
    auto record = SkillScanService::parseSkillFile(other.path() / ".claude/skills/tidy/SKILL.md", "tidy",
                                                   SkillHostKind::claudeCode, SkillScope::global);
    // In a second home where ".cursor" is a file, the sync throws at Cursor. ChatGPT, earlier in
    // the order, already has its copy, while openCode, later in the order, was never reached.
    EXPECT_THROW(SkillSyncService::syncSkillToAllHosts(*record, AppRuntimeEnvironment(other.path()), {}),
                 Error);
    EXPECT_TRUE(fs::exists(other.path() / ".chatgpt/skills/tidy/SKILL.md"));
    EXPECT_FALSE(fs::exists(other.path() / ".config/opencode"));
}

TEST_F(SkillSyncServiceTests, RemoveAllGoesOnAfterFailuresAndCountsThem) {
    const SkillRecord tidy = claudeTidy();
    SkillRecord deploy = testing::makeRecord(SkillHostKind::codex, "deploy", "Deploy");
    deploy.sourcePath = at(".codex/skills/deploy/SKILL.md").string();
    SkillRecord notes = testing::makeRecord(SkillHostKind::cursor, "notes", "Notes");
    notes.sourcePath = at(".cursor/skills/notes/SKILL.md").string();

    // Unlike removeSkill, the batch goes on past failures: tidy is still removed. The message
    // counts the failures and joins "Name (Host): description" parts with "; ".
    EXPECT_EQ(SkillSyncService::removeSkills({deploy, tidy, notes}, env()),
              "Failed to remove 2 skill(s): Deploy (Codex): Skill not found at " + deploy.sourcePath +
                  ".; Notes (Cursor): Skill not found at " + notes.sourcePath + ".");
    EXPECT_FALSE(fs::exists(at(".claude/skills/tidy")));
    // An empty batch has no failures and gives nullopt rather than an empty message.
    EXPECT_EQ(SkillSyncService::removeSkills({}, env()), std::nullopt);
}

// A name of "." or ".." (or one holding control characters) would make the destination the skills
// folder itself or the folder above it, which the install would then remove. A right-to-left
// override would make the copy's folder show under another name than it has.
TEST_F(SkillSyncServiceTests, MendDotAndControlNamesAreRefusedBeforeAnythingIsRemoved) {
    home.write(".codex/skills/kept/SKILL.md", skillText("kept"));
    home.write("projects/SKILL.md", skillText("projects"));
    home.write("projects/work/file", "work");
    // The folder name holds a newline and the front-matter name holds control characters.
    home.write("bad\nname/SKILL.md", "---\nname: \x1B[2J\n---\n");
    home.write("1.0.0/SKILL.md", "---\nname: ..\n---\n");
    // Install paths ending in ".." and "." give plugin records whose canonical identifiers are
    // those dot names, as the next two checks confirm.
    const SkillRecord dotDot = pluginAt(home.string() + "/projects/work/..");
    const SkillRecord dot = pluginAt(home.string() + "/projects/.");
    EXPECT_EQ(dotDot.canonicalIdentifier(), "..");
    EXPECT_EQ(dot.canonicalIdentifier(), ".");
    const SkillRecord control = recordAt("bad\nname");
    home.write("tidy\u202Egnp.sh/SKILL.md", skillText("tidy"));
    const SkillRecord bidi = recordAt("tidy\u202Egnp.sh");
    const SkillRecord versioned = recordAt("1.0.0");

    // The tree is snapshotted so the loop can show that a refused install removed or created
    // nothing at all.
    const auto before = treeOf(home.path());
    for (const SkillRecord& record : {dotDot, dot, control, bidi}) {
        // Each bad record is tried against another host and against its own host, and must be
        // refused as an unusable name in both cases.
        for (SkillHostKind host : {SkillHostKind::codex, SkillHostKind::claudeCode}) {
            EXPECT_EQ(failureOf([&] { SkillSyncService::installSkill(record, host, env()); }),
                      SkillSyncError::Case::unusableSkillName);
        }
    }
    EXPECT_EQ(treeOf(home.path()), before);

    // A version folder whose front-matter name is ".." keeps its own folder name.
    SkillSyncService::installSkill(versioned, SkillHostKind::codex, env());
    EXPECT_TRUE(fs::exists(at(".codex/skills/1.0.0/SKILL.md")));
    EXPECT_TRUE(fs::exists(at(".codex/skills/kept/SKILL.md")));
}

// Another tool's file names a plugin's install folder; it may name the home folder or a repository.
TEST_F(SkillSyncServiceTests, MendPluginSkillsAreRemovedOnlyFromInsideThePluginsFolder) {
    home.write("SKILL.md", skillText("home"));
    outside.write("repo/SKILL.md", skillText("repo"));
    outside.write("repo/src/main.cpp", "code");
    home.write(".claude/plugins/SKILL.md", skillText("plugins"));
    makeLink(outside.path() / "repo", at(".claude/plugins/cache/linked"));

    const SkillRecord inHome = pluginAt(home.string());
    const SkillRecord inRepo = pluginAt(outside.string() + "/repo");
    const SkillRecord throughLink = pluginAt(home.string() + "/.claude/plugins/cache/linked");
    const SkillRecord pluginsItself = pluginAt(home.string() + "/.claude/plugins");
    for (const SkillRecord& record : {inHome, inRepo, throughLink, pluginsItself}) {
        EXPECT_EQ(failureOf([&] { SkillSyncService::removeSkill(record, env()); }),
                  SkillSyncError::Case::outsidePluginsFolder)
            << record.sourcePath;
    }
    EXPECT_EQ(contentOf(outside.path() / "repo/src/main.cpp"), "code");
    EXPECT_TRUE(fs::exists(at("SKILL.md")));

    const std::optional<std::string> failures = SkillSyncService::removeSkills({inRepo}, env());
    ASSERT_TRUE(failures.has_value());
    // rfind at position 0 is a prefix test, so only the start of the batch message is pinned.
    EXPECT_EQ(
        failures->rfind("Failed to remove 1 skill(s): repo (Claude Code): Not removing " + outside.string() +
                            "/repo: it is not inside the plugins folder of Claude Code.",
                        0),
        0u);

    home.write(".claude/plugins/cache/tidy/1.2.0/SKILL.md", skillText("tidy"));
    // A real version folder inside the plugins cache is removed, and its parent "tidy" folder is
    // kept.
    SkillSyncService::removeSkill(pluginAt(home.string() + "/.claude/plugins/cache/tidy/1.2.0"), env());
    EXPECT_FALSE(fs::exists(at(".claude/plugins/cache/tidy/1.2.0")));
    EXPECT_TRUE(fs::exists(at(".claude/plugins/cache/tidy")));
}

TEST_F(SkillSyncServiceTests, MendTheGuardedRemoverKeepsTheHomeAndSkillsFoldersWhateverARecordSays) {
    home.write("SKILL.md", skillText("home"));
    home.write(".codex/skills/SKILL.md", skillText("root"));
    for (const char* folder : {"", ".codex/skills"}) {
        SkillRecord record = testing::makeRecord(SkillHostKind::codex, "x");
        // The record's folder is the home folder itself and then Codex's skills folder; both are
        // refused as protected, and the stray SKILL.md files stay.
        record.sourcePath = paths::join(at(folder).string(), "SKILL.md");
        EXPECT_EQ(failureOf([&] { SkillSyncService::removeSkill(record, env()); }),
                  SkillSyncError::Case::protectedFolder);
    }
    EXPECT_TRUE(fs::exists(at(".codex/skills/SKILL.md")));
}

// Hosts whose skills folders are links to one place make the source its own destination.
TEST_F(SkillSyncServiceTests, MendLinkedSkillsFoldersFailBeforeTouchingAnything) {
    const SkillRecord tidy = claudeTidy();
    // Through this link, Codex's skills folder is Claude's, so installing tidy into Codex would
    // make the source its own destination.
    makeLink(at(".claude/skills"), at(".codex/skills"));
    const auto before = treeOf(home.path());
    EXPECT_EQ(failureOf([&] { SkillSyncService::installSkill(tidy, SkillHostKind::codex, env()); }),
              SkillSyncError::Case::sourceOverlapsDestination);
    EXPECT_EQ(treeOf(home.path()), before);

    // A sync with no hosts skipped fails with the same case when it reaches Codex. ChatGPT's copy,
    // made before the failure, remains, and the source's script is untouched.
    EXPECT_EQ(failureOf([&] { SkillSyncService::syncSkillToAllHosts(tidy, env(), {}); }),
              SkillSyncError::Case::sourceOverlapsDestination);
    EXPECT_EQ(contentOf(at(".claude/skills/tidy/scripts/clean.sh")), "echo clean");
    EXPECT_TRUE(fs::exists(at(".chatgpt/skills/tidy/SKILL.md")));

    // An older copy that is the source itself is not removed either.
    home.write(".claude/skills/2.0.0/SKILL.md", skillText("neat"));
    const auto withVersion = treeOf(home.path());
    // Installing "neat" into Codex looks for older copies there. Through the link it finds the
    // source folder "2.0.0", and refuses to remove it as protected.
    EXPECT_EQ(failureOf([&] {
                  SkillSyncService::installSkill(recordAt(".claude/skills/2.0.0"), SkillHostKind::codex,
                                                 env());
              }),
              SkillSyncError::Case::protectedFolder);
    EXPECT_EQ(treeOf(home.path()), withVersion);
}

// While installs and removals run, another process keeps swapping Codex's skills folder with a link
// to Claude's folder, whose "skills" folder is protected. Whichever the skills folder is when an
// install opens it, every check and every change is made in that one folder: Claude's skills are
// never replaced or removed.
TEST_F(SkillSyncServiceTests, MendALinkSwappedInForTheSkillsFolderRedirectsNoChange) {
    home.write(".claude/skills/canary/SKILL.md", skillText("canary"));
    // The source skill is named "skills", so when Codex's skills folder is swapped for the link to
    // ".claude", its copy would land on Claude's protected "skills" folder.
    home.write(".cursor/skills/skills/SKILL.md", skillText("skills"));
    const SkillRecord source = recordAt(".cursor/skills/skills", SkillHostKind::cursor);
    fs::create_directories(at(".codex/skills"));
    makeLink(at(".claude"), at(".codex/swap"));
    const auto codex = at(".codex");
    // RENAME_EXCHANGE swaps the two entries atomically. One trial swap shows the file system
    // supports it, and otherwise the test is skipped.
    if (::renameat2(AT_FDCWD, (codex / "skills").c_str(), AT_FDCWD, (codex / "swap").c_str(),
                    RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "this file system cannot exchange two entries";

    std::atomic<bool> done{false};
    // The swapper exchanges the folder and the link without pause until `done` is set, so each
    // install or removal may see either one.
    std::thread swapper([&] {
        while (!done)
            ::renameat2(AT_FDCWD, (codex / "skills").c_str(), AT_FDCWD, (codex / "swap").c_str(),
                        RENAME_EXCHANGE);
    });
    SkillRecord installed = testing::makeRecord(SkillHostKind::codex, "skills");
    // This record names the Codex copy by its path text, which through the link would reach
    // ".claude/skills".
    installed.sourcePath = (codex / "skills/skills/SKILL.md").string();
    // At most 300 rounds run, stopping early if the canary has vanished.
    for (int i = 0; i < 300 && fs::exists(at(".claude/skills/canary/SKILL.md")); ++i) {
        try {
            SkillSyncService::installSkill(source, SkillHostKind::codex, env());
            SkillSyncService::removeSkill(installed, env());
        } catch (const Error&) {
            // Refused or raced away: either is fine as long as nothing outside changed.
        }
    }
    done = true;
    // The swapper is joined before the checks, so the tree is no longer changing when it is
    // compared.
    swapper.join();
    EXPECT_EQ(contentOf(at(".claude/skills/canary/SKILL.md")), skillText("canary"));
    EXPECT_EQ(treeOf(at(".claude")),
              (std::vector<std::string>{"skills", "skills/canary", "skills/canary/SKILL.md"}));
}

TEST_F(SkillSyncServiceTests, MendASourceHoldingTheDestinationIsRefused) {
    home.write("SKILL.md", skillText("home"));
    // A plugin installed at the home folder contains Codex's skills folder, so copying it there
    // would copy the source into itself; it is refused and the tree stays as it was.
    const SkillRecord wholeHome = pluginAt(home.string());
    const auto before = treeOf(home.path());
    EXPECT_EQ(failureOf([&] { SkillSyncService::installSkill(wholeHome, SkillHostKind::codex, env()); }),
              SkillSyncError::Case::sourceOverlapsDestination);
    EXPECT_EQ(treeOf(home.path()), before);
}

}  // namespace
}  // namespace tolva
