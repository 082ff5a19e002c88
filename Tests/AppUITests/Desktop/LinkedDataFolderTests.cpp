// The window's start where its data folder ("tolva" in the XDG data folder) is a symbolic link:
// it keeps the command's rule for Tolva's own folders, writes nothing through the link and shows
// the command's error as its start-up error.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "AppUI/Desktop/LibraryInstanceMarker.h"
#include "AppUITests/WindowJourneyFixture.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Files.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

// Every entry below the folder with its content (a folder's is empty).
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        entries[name] = entry.is_regular_file() ? files::readRegularFile(entry.path()).value_or("?") : "";
    }
    return entries;
}

class LinkedDataFolderTests : public testing::WindowJourneyFixture {};

TEST_F(LinkedDataFolderTests, TheWindowsStartWritesNothingThroughALinkedDataFolder) {
    writeClaudeSession("alpha", "a1a1a1a1-0000-4000-8000-000000000001",
                       {testing::SessionEntry::user("Why does the importer drop rows?")});
    // The data folder the defaults were written to, moved elsewhere and linked in its place.
    testing::TemporaryDirectory elsewhere;
    const fs::path dataFolder = environment.applicationSupportDirectory;
    const fs::path target = elsewhere.path() / "tolva-data";
    fs::rename(dataFolder, target);
    fs::create_directory_symlink(target, dataFolder);
    const auto before = listing(target);
    ASSERT_FALSE(before.empty());

    // As the application starts: its marker first, then the model and the window.
    LibraryInstanceMarker marker(dataFolder);
    launch();
    model->settingsStore().update([](AppSettingsSnapshot& settings) { settings.sidebarWidth = 321; });
    settle();

    EXPECT_FALSE(marker.identity());
    std::string commandsError;
    try {
        TolvaDatabase library(environment);
    } catch (const Error& error) {
        commandsError = error.description();
    }
    EXPECT_EQ(commandsError, "The library\u2019s folder \u201c" + dataFolder.string() +
                                 "\u201d is a symbolic link; Tolva does not follow links to its library.");
    EXPECT_EQ(model->startupError(), commandsError);
    EXPECT_EQ(listing(target), before);
    EXPECT_TRUE(fs::is_symlink(dataFolder));
    EXPECT_NE(showingText("Startup Error"), nullptr);
}

}  // namespace
}  // namespace tolva
