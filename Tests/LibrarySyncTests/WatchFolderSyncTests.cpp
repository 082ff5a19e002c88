#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdapters/WatcherPathResolver.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using Paths = std::set<std::string>;

// The folders to watch come from the cursors the imports stored.
Paths foldersToWatchAfterASync(const testing::AdapterHome& home) {
    auto database = std::make_shared<TolvaDatabase>(home.environment);
    LibrarySyncService(database, SourceAdapterRegistry()).syncAll(home.settings, home.environment);
    return database->read([&](LibraryReader& reader) {
        Paths folders;
        for (const SourceInstallation& installation : reader.listInstallations()) {
            const auto found = WatcherPathResolver::paths(installation, reader.importCursor(installation.id),
                                                          home.environment);
            folders.insert(found.begin(), found.end());
        }
        return folders;
    });
}

// Every folder holding a session file, also for Aider, which has no fixed place of its own.
TEST(WatcherPathResolverSyncTest, CursorsOfASyncNameTheFoldersToWatch) {
    testing::AdapterHome home;
    for (auto [fixture, into] :
         {std::pair{"aider/Projects", "Projects"}, {"gemini", ".gemini"}, {"copilot", ".copilot"}}) {
        fs::copy(fs::path(TOLVA_FIXTURES_DIR) / fixture, home.path(into), fs::copy_options::recursive);
    }
    const Paths folders = foldersToWatchAfterASync(home);
    for (std::string_view folder :
         {"Projects/webapp", ".gemini/tmp/3f2a9c0b/chats", ".gemini/tmp/8e4b7a21/chats",
          ".copilot/session-state/7c1e4b2a", ".copilot/session-state/b2d4f6a8"}) {
        EXPECT_TRUE(folders.contains(home.path(folder).string())) << folder;
    }
}

// The cache sources' cursors name the cache files and the editor extensions' cursors every task
// folder, so the watcher follows each of their folders.
TEST(WatcherPathResolverSyncTest, CursorsNameTheCacheAndTaskFoldersToWatch) {
    const std::string chatgpt =
        "Library/Application Support/com.openai.chat/IndexedDB/https_chatgpt.com_0.indexeddb.leveldb";
    const std::string claude =
        "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb";
    const std::string cline =
        "Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev/tasks";
    const std::string roo =
        "Library/Application Support/Cursor/User/globalStorage/rooveterinaryinc.roo-code/tasks";
    const std::string taskMessages =
        Json::array({Json{{"ts", 1}, {"type", "say"}, {"say", "text"}, {"text", "one"}}}).dump();
    testing::AdapterHome home;
    for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
             {chatgpt + "/000003.log", ""},
             {chatgpt + "/conversations-x/user.txt", "text"},
             {claude + "/000003.log", ""},
             {cline + "/1/ui_messages.json", taskMessages},
             {roo + "/nested/2/ui_messages.json", taskMessages},
         }) {
        home.write(file, content);
    }
    const Paths folders = foldersToWatchAfterASync(home);
    for (const std::string& folder :
         {chatgpt, claude, chatgpt + "/conversations-x", cline + "/1", roo + "/nested/2", cline}) {
        EXPECT_TRUE(folders.contains(home.path(folder).string())) << folder;
    }
}

}  // namespace
}  // namespace tolva
