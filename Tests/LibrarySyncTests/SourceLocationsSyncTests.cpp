// Every source laid out where its tool keeps it on Linux, and the same files where it keeps them on
// a Mac, synced into a real library: each source must be found and give the same conversations in
// both homes. Real files the tools wrote are copied from the shared samples folder beside the source
// tree at run time (the test is skipped without it); sources without samples get small stores of
// this test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SharedSamples.h"
#include "SourceStoreContents.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

constexpr const char* kDesktopSession = "03eb5929-52b3-4b13-ada3-b93ae35806b8";  // a sample transcript's
constexpr const char* kClineTask = "cline-roo/cline_task_1769053680585";

struct Stores {
    fs::path samples;

    void copy(std::string_view sample, const fs::path& to) const {
        fs::create_directories(to.parent_path());
        fs::copy(samples / sample, to, fs::copy_options::recursive);
    }

    void claudeCode(const fs::path& folder) const {
        copy("claude-code/claude-code-log_real_projects", folder / "projects");
    }

    // The Claude app's data folder: its web-chat cache with a chat and a draft, and one desktop
    // Claude Code session naming a sample transcript.
    void claudeApp(const fs::path& folder) const {
        writeFile(folder / "IndexedDB/https_claude.ai_0.indexeddb.leveldb/000003.log",
                  testing::chatRecord("aaaaaaaa-0000-4000-8000-000000000001", "Cached web chat",
                                      "About caching.", "2024-03-01T10:00:00Z") +
                      testing::draftEntry("d1", "an unsent draft", "1718000000000"));
        writeFile(
            folder / "claude-code-sessions/local_1.json",
            Json{{"sessionId", "local_1"}, {"cliSessionId", kDesktopSession}, {"title", "Named in the app"}}
                .dump());
    }

    // The sample rollouts, listed in a state database of their threads.
    void codex(const fs::path& folder) const {
        copy("codex/codemie-code/sessions", folder / "sessions");
        std::string sql =
            "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, updated_at "
            "INTEGER, title TEXT, source TEXT, cwd TEXT);";
        std::vector<fs::path> rollouts;
        for (const auto& entry : fs::recursive_directory_iterator(folder / "sessions"))
            if (entry.is_regular_file()) rollouts.push_back(entry.path());
        std::sort(rollouts.begin(), rollouts.end());
        for (std::size_t i = 0; i < rollouts.size(); ++i) {
            sql += "INSERT INTO threads VALUES ('t" + std::to_string(i) + "', '" + rollouts[i].string() +
                   "', 1767370000, 1767370100, NULL, 'exec', '/work/app');";
        }
        testing::executeSQL(folder / "state_5.sqlite", sql);
    }

    void gemini(const fs::path& folder) const {
        copy("gemini-cli/codemie-code/session-2025-12-01T21-45-5b959dae.json",
             folder / "tmp/3f2a9c0b/chats/session-2025-12-01T21-45-5b959dae.json");
        copy("gemini-cli/VibeCodingTracker/gemini.jsonl",
             folder / "tmp/8e4b7a21/chats/session-2026-04-23.jsonl");
    }

    void copilot(const fs::path& folder) const {
        copy("copilot-cli/VibeCodingTracker/copilot.jsonl", folder / "session-state/7c1e4b2a/events.jsonl");
    }

    void aider(const fs::path& folder) const {
        copy("aider/metadata-aider/.aider.chat.history.md", folder / ".aider.chat.history.md");
    }

    void editorTask(const fs::path& folder) const { copy(kClineTask, folder / "tasks/1769053680585"); }

    void chatgpt(const fs::path& folder) const {
        writeFile(folder / "000003.log",
                  std::string("\x00\x01", 2) + testing::chatgptConversation("c1", "Cached conversation",
                                                                            "from the browser", 1700000000)
                                                   .dump());
    }

    void cursorState(const fs::path& folder) const {
        testing::executeSQL(folder / "User/globalStorage/state.vscdb",
                            "CREATE TABLE ItemTable (key TEXT UNIQUE, value BLOB);"
                            "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', "
                            "'[{\"id\":\"p1\",\"name\":\"Live project\",\"lastUpdatedAt\":1718000000}]');");
    }
};

// Where one store lies in each home, relative to the home folder, and what makes it there.
struct Placement {
    const char* macFolder;
    const char* linuxFolder;
    void (Stores::*write)(const fs::path& folder) const;
};

const Placement kPlacements[] = {
    {".claude", ".claude", &Stores::claudeCode},
    {"Library/Application Support/Claude", ".config/Claude", &Stores::claudeApp},
    {".codex", ".codex", &Stores::codex},
    {".gemini", ".gemini", &Stores::gemini},
    {".copilot", ".copilot", &Stores::copilot},
    {"Projects/shop", "Projects/shop", &Stores::aider},
    {"Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev",
     ".config/Code/User/globalStorage/saoudrizwan.claude-dev", &Stores::editorTask},
    {"Library/Application Support/VSCodium/User/globalStorage/rooveterinaryinc.roo-cline",
     ".vscode-server/data/User/globalStorage/rooveterinaryinc.roo-cline", &Stores::editorTask},
    {"Library/Application Support/Google/Chrome/Default/IndexedDB/https_chatgpt.com_0.indexeddb.leveldb",
     ".config/google-chrome/Default/IndexedDB/https_chatgpt.com_0.indexeddb.leveldb", &Stores::chatgpt},
    {"Library/Application Support/Cursor", ".config/Cursor", &Stores::cursorState},
};

// The databases of the sources without samples, in each home.
struct DatabasePlacement {
    const char* macFile;
    const char* linuxFile;
    void (*write)(const fs::path& database);
};

const DatabasePlacement kDatabases[] = {
    {".local/share/opencode/opencode.db", ".local/share/opencode/opencode.db", &testing::writeOpenCodeStore},
    {"Library/Application Support/com.conductor.app/conductor.db",
     ".local/share/com.conductor.app/conductor.db", &testing::writeConductorStore},
    {"Library/Application Support/goose/sessions.db", ".local/share/goose/sessions/sessions.db",
     &testing::writeGooseStore},
};

// A conversation as both homes must hold it: stable id, title, number of messages.
using Conversation = std::tuple<std::string, std::string, std::int64_t>;

// What a synced home holds, per source: its installations' root paths and its conversations.
struct SyncedHome {
    std::map<SourceKind, std::set<std::string>> roots;
    std::map<SourceKind, std::set<Conversation>> conversations;
    std::vector<std::string> failures;
    AppRuntimeEnvironment environment;

    std::set<Conversation> of(SourceKind kind) const {
        const auto found = conversations.find(kind);
        return found == conversations.end() ? std::set<Conversation>{} : found->second;
    }
};

SyncedHome syncHome(const testing::TemporaryDirectory& home, const Stores& stores, bool mac) {
    for (const Placement& placement : kPlacements)
        (stores.*placement.write)(home.path() / (mac ? placement.macFolder : placement.linuxFolder));
    for (const DatabasePlacement& placement : kDatabases)
        placement.write(home.path() / (mac ? placement.macFile : placement.linuxFile));
    // A Mac-shaped home also kept Tolva's own settings there before; a Linux one has none yet.
    if (mac) home.write("Library/Application Support/Tolva/settings.json", "{}");

    SyncedHome synced{{}, {}, {}, AppRuntimeEnvironment(home.path())};
    for (const char* name : {"Prompt1_cursor_chat.md", "Prompt4_cursor_chat.md"})
        stores.copy(std::string("cursor/cursor-export-md/") + name,
                    synced.environment.cursorImportDirectory / name);

    auto database = std::make_shared<TolvaDatabase>(synced.environment);
    synced.failures = LibrarySyncService(database, SourceAdapterRegistry())
                          .syncAll(AppSettingsSnapshot{}, synced.environment)
                          .refreshFailures;
    for (const SourceInstallation& installation :
         database->read([&](LibraryReader& r) { return r.listInstallations(); }))
        synced.roots[installation.kind].insert(installation.rootPath);
    // Ids made from file paths (Aider's, imported exports') are compared below the home and the
    // import folder.
    const auto comparable = [&](std::string id) {
        for (const auto& [folder, shown] :
             {std::pair{synced.environment.cursorImportDirectory.string(), "<imports>"},
              std::pair{home.string(), "~"}}) {
            if (const auto at = id.find(folder); at != std::string::npos)
                id.replace(at, folder.size(), shown);
        }
        return id;
    };
    for (const ConversationRecord& conversation :
         database->read([&](LibraryReader& r) { return r.allConversations(true); })) {
        synced.conversations[conversation.sourceKind].emplace(comparable(conversation.stableID),
                                                              conversation.title, conversation.messageCount);
    }
    return synced;
}

TEST(SourceLocationsSyncTest, EverySourceIsFoundInItsLinuxFoldersAndReadsAsInItsMacOnes) {
    const std::optional<fs::path> samples = testing::samplesFolder();
    if (!samples) GTEST_SKIP() << "no shared samples folder beside the source tree";
    const Stores stores{*samples};
    testing::TemporaryDirectory linuxHome, macHome;
    const SyncedHome onLinux = syncHome(linuxHome, stores, false);
    const SyncedHome onMac = syncHome(macHome, stores, true);

    EXPECT_EQ(onLinux.failures, std::vector<std::string>{});
    EXPECT_EQ(onMac.failures, std::vector<std::string>{});
    for (SourceKind kind : allCases<SourceKind>()) {
        SCOPED_TRACE(rawValue(kind));
        EXPECT_EQ(onLinux.roots.count(kind), 1u) << "not found in the Linux home";
        EXPECT_FALSE(onLinux.of(kind).empty()) << "nothing imported in the Linux home";
        EXPECT_EQ(onLinux.of(kind), onMac.of(kind));
    }
    // Roots in the Linux home lie in its Linux folders, never in Mac-shaped ones.
    for (const auto& [kind, roots] : onLinux.roots) {
        for (const std::string& root : roots)
            EXPECT_EQ(root.find("/Library/"), std::string::npos) << rawValue(kind) << " " << root;
    }
    // Each root lies in one of the places its source says it looks, which a first run that finds
    // nothing lists.
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) {
        const auto searched = adapter->searchedLocations(AppSettingsSnapshot{}, onLinux.environment);
        for (const std::string& root : onLinux.roots.at(adapter->kind())) {
            EXPECT_TRUE(std::any_of(searched.begin(), searched.end(),
                                    [&](const fs::path& place) {
                                        return root == place.native() ||
                                               root.starts_with(place.native() + "/");
                                    }))
                << rawValue(adapter->kind()) << " " << root;
        }
    }
    EXPECT_EQ(onLinux.roots.at(SourceKind::goose),
              std::set<std::string>{(linuxHome.path() / ".local/share/goose").string()});

    // The desktop app's session file names a transcript in both homes.
    const auto named = [](const SyncedHome& home) {
        for (const auto& [id, title, count] : home.of(SourceKind::claude))
            if (id == std::string("claude:") + kDesktopSession) return title;
        return std::string();
    };
    EXPECT_EQ(named(onLinux), "Named in the app");
    EXPECT_EQ(named(onMac), "Named in the app");

    // Tolva's own files: the XDG folders in the Linux home, which gets nothing Mac-shaped; the
    // Mac-shaped folder stays in use where it was.
    EXPECT_EQ(onLinux.environment.libraryFileURL(), linuxHome.path() / ".local/share/tolva/library.sqlite");
    EXPECT_TRUE(fs::exists(onLinux.environment.libraryFileURL()));
    EXPECT_FALSE(fs::exists(linuxHome.path() / "Library"));
    EXPECT_EQ(onMac.environment.libraryFileURL(),
              macHome.path() / "Library/Application Support/Tolva/library.sqlite");
    EXPECT_FALSE(fs::exists(macHome.path() / ".local/share/tolva"));
}

}  // namespace
}  // namespace tolva
