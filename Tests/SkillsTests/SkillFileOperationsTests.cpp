/*
 * Tests the file helpers used by skill syncing: a removal guard that refuses protected folders,
 * removal that deletes links without following them, folder copying, and folder creation. Each
 * fixture test works in a temporary home, with a second temporary folder as the outside world.
 * This lets links cross between the two while the test checks that nothing outside is touched. The
 * guard is built from a runtime environment rooted at that home and is passed to every removeItem
 * call here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Platform/Error.h"
#include "Skills/Internal/SkillFileOperations.h"
#include "Skills/SkillSyncError.h"
#include "SkillsTests/SkillTestSupport.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::skillfiles {
namespace {

using tolva::testing::contentOf;
using tolva::testing::makeLink;
using tolva::testing::TemporaryDirectory;

class SkillFileOperationsTests : public ::testing::Test {
protected:
    // Joins a relative path onto the temporary home, so at(".codex/skills") is home/.codex/skills,
    // the form the guard's home-relative rules see.
    fs::path at(std::string_view relative) const { return home.path() / fs::path(relative); }

    TemporaryDirectory home;
    // Holds link targets whose contents must survive; if removal followed a link, files here would
    // change.
    TemporaryDirectory outside;
};

TEST_F(SkillFileOperationsTests, GuardRefusesTheRootTheHomeTheSkillsFoldersAndEverythingAboveThem) {
    // The protected folder and its ancestor "app" end up refused while the sibling
    // "app/BundledSkills/other" stays allowed, so protecting a folder also shields everything
    // above it.
    RemovalGuard guard(AppRuntimeEnvironment(home.path()));
    guard.protect(at("app/BundledSkills/tolva"));
    // "alias" is a link to home itself; "alias/.codex" being refused shows paths are judged after
    // the link resolves, not by their spelling.
    makeLink(home.path(), at("alias"));
    // The trailing slash, "." and ".." spellings all name a protected folder once normalised, and
    // the last entry embeds a NUL byte after ".codex/skills" within a 16-byte tail.
    const fs::path refused[] = {
        "/",
        "",
        home.path(),
        home.path().parent_path(),
        home.string() + "/",
        at(".codex/skills"),
        at(".codex/skills/"),
        at(".codex"),
        at(".config"),
        at(".config/opencode/skill"),
        at("Library"),
        at("Library/Application Support/Claude/skills"),
        at(".config/Claude/skills"),
        at(".claude/plugins"),
        at(".codex/skills/.."),
        at(".codex/skills/tidy/.."),
        at(".codex/skills/."),
        at("alias/.codex"),
        at("app/BundledSkills/tolva"),
        at("app"),
        home.string() + std::string("/.codex/skills\0x", 16),  // the system would read ".codex/skills"
    };
    // ADD_FAILURE records the miss and keeps looping, so one wrongly allowed path does not hide
    // others after it.
    for (const fs::path& path : refused) {
        try {
            guard.check(path);
            ADD_FAILURE() << "allowed " << path;
        } catch (const SkillSyncError& error) {
            EXPECT_EQ(error.errorCase(), SkillSyncError::Case::protectedFolder);
            EXPECT_NE(error.description().find("Not removing "), std::string::npos);
        }
    }
    // These sit below a protected folder or beside it, so the guard must let them through.
    for (const char* allowed : {".codex/skills/tidy", ".claude/plugins/cache/x", "alias/.codex/skills/tidy",
                                "app/BundledSkills/other", "unrelated"})
        EXPECT_NO_THROW(guard.check(at(allowed))) << allowed;
}

TEST_F(SkillFileOperationsTests, RemovalTakesLinksAwayWithoutFollowingThem) {
    outside.write("keep/file.txt", "kept");
    home.write(".codex/skills/tidy/SKILL.md", "x");
    home.write(".codex/skills/tidy/deep/er/file", "x");
    // Links at several depths point outside; if they were followed, keep/file.txt would be
    // deleted.
    makeLink(outside.path() / "keep", at(".codex/skills/tidy/deep/linked-folder"));
    makeLink(outside.path() / "keep/file.txt", at(".codex/skills/tidy/linked-file"));
    makeLink(outside.path() / "keep", at(".codex/skills/linked-skill"));

    const RemovalGuard guard(AppRuntimeEnvironment(home.path()));
    removeItem(at(".codex/skills/tidy"), guard);
    removeItem(at(".codex/skills/linked-skill"), guard);
    // A path that never existed must not throw, or the test would end here with an error.
    removeItem(at(".codex/skills/never-there"), guard);

    // symlink_status does not follow links, so a leftover link still counts as existing; plain
    // exists would miss it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at(".codex/skills/tidy"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(at(".codex/skills/linked-skill"))));
    // Only the named entries go; the skills folder that held them remains.
    EXPECT_TRUE(fs::is_directory(at(".codex/skills")));
    EXPECT_EQ(contentOf(outside.path() / "keep/file.txt"), "kept");
}

TEST_F(SkillFileOperationsTests, RemovalReportsTheSystemsFailure) {
    home.write("plain-file", "x");
    try {
        // A path through a regular file fails with the system's "Not a directory", and the message
        // wraps it as Could not remove "<path>": <reason>.
        removeItem(at("plain-file/child"), RemovalGuard(AppRuntimeEnvironment(home.path())));
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(),
                  "Could not remove \"" + at("plain-file/child").string() + "\": Not a directory.");
    }
}

TEST_F(SkillFileOperationsTests, CopyFollowsOnlyTheTopLinkAndCopiesLinksBelowAsLinks) {
    outside.write("real/SKILL.md", "skill");
    outside.write("real/scripts/run.sh", "#!/bin/sh\n");
    outside.write("real/.hidden", "h");
    outside.write("secret/data", "secret");
    // A distinct mode 0750 lets the copy's permissions be compared exactly.
    fs::permissions(outside.path() / "real/scripts/run.sh", fs::perms(0750));
    makeLink(outside.path() / "secret", outside.path() / "real/scripts/secret-link");
    // The relative target must come through verbatim, not rewritten into an absolute path.
    fs::create_symlink("../SKILL.md", outside.path() / "real/scripts/relative-link");
    // A FIFO is neither file, folder nor link, and the copy leaves it out (see the final check).
    ASSERT_EQ(::mkfifo((outside.path() / "real/pipe").c_str(), 0600), 0);
    // The source itself is a link; the copy must follow it and produce a real folder.
    makeLink(outside.path() / "real", at("linked-source"));

    copyFolder(at("linked-source"), at("copy"));

    EXPECT_FALSE(fs::is_symlink(at("copy")));
    EXPECT_EQ(contentOf(at("copy/SKILL.md")), "skill");
    EXPECT_EQ(contentOf(at("copy/.hidden")), "h");
    EXPECT_EQ(fs::status(at("copy/scripts/run.sh")).permissions(), fs::perms(0750));
    // Modification times are carried over, not reset to the copy time.
    EXPECT_EQ(fs::last_write_time(at("copy/SKILL.md")),
              fs::last_write_time(outside.path() / "real/SKILL.md"));
    ASSERT_TRUE(fs::is_symlink(at("copy/scripts/secret-link")));
    EXPECT_EQ(fs::read_symlink(at("copy/scripts/secret-link")), outside.path() / "secret");
    EXPECT_EQ(fs::read_symlink(at("copy/scripts/relative-link")), "../SKILL.md");
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("copy/pipe"))));
}

TEST_F(SkillFileOperationsTests, CopyKeepsFolderModesButLeavesThemWritableByTheOwner) {
    outside.write("ro/sub/file", "x");
    // Read-only 0555 on the source folder becomes 0755 in the copy: only the owner write bit is
    // added.
    fs::permissions(outside.path() / "ro/sub", fs::perms(0555));
    copyFolder(outside.path() / "ro", at("copy"));
    EXPECT_EQ(fs::status(at("copy/sub")).permissions(), fs::perms(0755));
    // Restores write access so the temporary folder can delete its own contents.
    fs::permissions(outside.path() / "ro/sub", fs::perms(0755));
}

TEST_F(SkillFileOperationsTests, CopyFailsOnAMissingSourceOrAnExistingDestination) {
    home.write("source/SKILL.md", "x");
    home.write("taken/file", "x");
    EXPECT_THROW(copyFolder(at("missing"), at("copy")), Error);
    // A failed copy leaves no partial destination behind.
    EXPECT_FALSE(fs::exists(at("copy")));
    EXPECT_THROW(copyFolder(at("source"), at("taken")), Error);
    EXPECT_EQ(contentOf(at("taken/file")), "x");
}

TEST_F(SkillFileOperationsTests, CreatingFoldersFailsWhereAFileStands) {
    home.write(".codex", "a file");
    try {
        createFolders(at(".codex/skills"));
        FAIL() << "no error";
    } catch (const Error& error) {
        // rfind(prefix, 0) == 0 is a starts-with test, since the system reason that follows the
        // prefix varies.
        EXPECT_EQ(error.description().rfind(
                      "Could not create the folder \"" + at(".codex/skills").string() + "\": ", 0),
                  0u);
    }
    EXPECT_NO_THROW(createFolders(at("a/b/c")));
    // A second call on an existing folder must succeed, so creation is idempotent.
    EXPECT_NO_THROW(createFolders(at("a/b/c")));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
}

TEST(SkillPathRelationTests, SameOrInsideComparesWholeComponents) {
    EXPECT_TRUE(isSameOrInside("/a/b", "/a/b"));
    EXPECT_TRUE(isSameOrInside("/a/b/c", "/a/b"));
    EXPECT_TRUE(isSameOrInside("/a", "/"));
    // "/a/bc" shares a string prefix with "/a/b" but not a whole component, so it is not inside.
    EXPECT_FALSE(isSameOrInside("/a/bc", "/a/b"));
    EXPECT_FALSE(isSameOrInside("/a", "/a/b"));
}

}  // namespace
}  // namespace tolva::skillfiles
