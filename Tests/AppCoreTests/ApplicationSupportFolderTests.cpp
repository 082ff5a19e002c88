// Tolva's own folder and the folders and files it makes inside it: never through a link, whichever
// writer asks (the built-in skill, the Cursor imports, the user defaults).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/ApplicationSupportFolder.h"
#include "Platform/Error.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

bool isEmptyFolder(const fs::path& folder) {
    return fs::directory_iterator(folder) == fs::directory_iterator();
}

// A link at the folder or at a folder below it is an error naming the link, and nothing is made
// where it leads; the user defaults write nothing through a linked folder either.
TEST(ApplicationSupportFolderTests, NothingIsMadeOrWrittenThroughALink) {
    struct Case {
        const char* link;  // below the home folder
        std::vector<std::string> below;
    };
    const Case cases[] = {
        {".local/share/tolva", {}},
        {".local/share/tolva", {"Imports", "Cursor"}},
        {".local/share/tolva/Imports", {"Imports", "Cursor"}},
        {".local/share/tolva/BundledSkills/tolva", {"BundledSkills", "tolva"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        testing::TemporaryDirectory home, elsewhere;
        const AppRuntimeEnvironment environment(home.path());
        const fs::path link = home.path() / c.link;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(elsewhere.path(), link);
        try {
            ApplicationSupportFolder::prepare(environment.applicationSupportDirectory, c.below);
            ADD_FAILURE() << "went through the link";
        } catch (const Error& error) {
            EXPECT_EQ(error.description(),
                      "The library\u2019s folder \u201c" + link.string() +
                          "\u201d is a symbolic link; Tolva does not follow links to its "
                          "library.");
        }
        environment.standardUserDefaults().setBool("Tolva.written", true);
        EXPECT_TRUE(isEmptyFolder(elsewhere.path()));
    }
}

TEST(ApplicationSupportFolderTests, MakesTheFoldersOwnerOnlyAndAnswersTheirPath) {
    testing::TemporaryDirectory home;
    const AppRuntimeEnvironment environment(home.path());
    EXPECT_EQ(environment.prepareCursorImportDirectory(), environment.cursorImportDirectory);
    for (const fs::path& folder :
         {environment.applicationSupportDirectory, environment.applicationSupportDirectory / "Imports",
          environment.cursorImportDirectory}) {
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    }
    fs::permissions(environment.cursorImportDirectory, fs::perms(0755));
    environment.prepareCursorImportDirectory();  // an existing folder is no failure, and is narrowed
    EXPECT_EQ(fs::status(environment.cursorImportDirectory).permissions(), fs::perms::owner_all);
    EXPECT_FALSE(ApplicationSupportFolder::open(home.path() / "missing/tolva", false));
    EXPECT_FALSE(fs::exists(home.path() / "missing"));
}

// Only an opening to write narrows Tolva's own folder; a read leaves it as it is, and the Mac-shaped
// layout's "Application Support", which other applications share, keeps its modes even then.
TEST(ApplicationSupportFolderTests, OnlyAWriterNarrowsAndOnlyTolvasOwnFolder) {
    testing::TemporaryDirectory home;
    const fs::path shared = home.path() / "Library/Application Support", own = shared / "Tolva";
    fs::create_directories(own);
    for (const fs::path& folder : {shared, own}) fs::permissions(folder, fs::perms(0755));

    ASSERT_TRUE(ApplicationSupportFolder::open(own, false));
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(own).permissions(), fs::perms(0755));

    ApplicationSupportFolder::prepare(own);
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
}

}  // namespace
}  // namespace tolva
