// The window's library blocked once it was opened, while its first import is still being built: a
// folder where the library's write-ahead log goes, or a file that is not a database put where the
// library goes. The window stays up, keeps what it shows and says in the status line why.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "AppUITests/WindowJourneyFixture.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::SessionEntry;

class BlockedLibraryTests : public testing::WindowJourneyFixture {
protected:
    BlockedLibraryTests() {
        backstopInterval = std::chrono::seconds(5);
        writeClaudeSession("alpha", "a1a1a1a1-0000-4000-8000-000000000001",
                           {SessionEntry::user("Why does the importer drop rows?")});
    }
    std::string statusLineText() const {
        QQuickItem* text = named("statusLineText");
        return text ? text->property("text").toString().toStdString() : std::string();
    }

    const fs::path library = environment.libraryFileURL();
};

// A folder already in the way when the window starts is its start-up error: the window runs without
// a library and says which path is in the way and why.
TEST_F(BlockedLibraryTests, AFolderAtTheWriteAheadLogAtStartIsTheStartupError) {
    const fs::path log = library.string() + "-wal";
    fs::create_directories(log);
    launch();

    EXPECT_EQ(model->startupError(), "\u201c" + log.string() +
                                         "\u201d is a folder where a file of Tolva\u2019s library belongs; "
                                         "move it away, then try again.");
    EXPECT_NE(showingText("Startup Error"), nullptr);
    EXPECT_FALSE(fs::exists(library));
}

// The import stays where it was built: the window lists its conversation, names the folder in the
// way through every sync, and puts the library in place at the first sync after the folder is gone.
TEST_F(BlockedLibraryTests, AFolderAtTheWriteAheadLogKeepsTheImportShownAndSaysWhy) {
    const fs::path log = library.string() + "-wal";
    whenLibraryOpened([&] { fs::create_directory(log); });
    launch();

    const std::string why = "\u201c" + log.string() +
                            "\u201d is a folder where a file of Tolva\u2019s library belongs; move it away, "
                            "then try again.";
    EXPECT_FALSE(model->startupError());
    EXPECT_EQ(statusLineText(), why);
    EXPECT_EQ(model->library().conversations().size(), 1u);
    EXPECT_NE(showingText("Why does the importer drop rows?"), nullptr);
    EXPECT_FALSE(fs::exists(library));

    ASSERT_TRUE(letABackstopRefreshPass());
    EXPECT_EQ(statusLineText(), why);
    EXPECT_EQ(model->library().conversations().size(), 1u);

    fs::remove(log);
    ASSERT_TRUE(letABackstopRefreshPass());
    EXPECT_EQ(named("statusLine"), nullptr);
    EXPECT_TRUE(fs::is_regular_file(library));
    EXPECT_EQ(model->library().conversations().size(), 1u);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A library in place that cannot be opened leaves the database closed: each later sync and read
// fails with the cause, naming the file, and none reaches connections that are gone.
TEST_F(BlockedLibraryTests, ALibraryThatCannotBeOpenedAfterTheImportSaysWhyThroughEverySync) {
    whenLibraryOpened([&] { std::ofstream(library) << std::string(4096, 'x'); });
    launch();

    const std::string why = statusLineText();
    EXPECT_NE(why.find("\u201c" + library.string() + "\u201d: file is not a database"), std::string::npos)
        << why;
    EXPECT_EQ(model->status().writerError(), why);

    // Nothing was read, so the panel for a library without history offers another sync.
    clickNamed("refreshSourcesButton", Work::hold);
    ASSERT_TRUE(model->library().isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return !model->library().isRefreshing(); }));
    EXPECT_EQ(statusLineText(), why);
    clickNamed("statusLineDismiss");
    EXPECT_EQ(named("statusLine"), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace tolva
