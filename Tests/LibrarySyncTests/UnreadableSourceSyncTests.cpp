// Absent is not unreadable: a store that exists but cannot be read fails its installation's import
// and keeps what the library holds; a file inside a store that cannot be read keeps its own
// conversation; only what is gone takes its conversations out of the library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "LibrarySync/LibrarySyncService.h"
#include "LibrarySyncTests/StoredConversations.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGeminiSession =
    ".gemini/tmp/3f2a9c0b/chats/session-2025-12-01T21-45-5b959dae.json";
constexpr std::string_view kClaudeTranscript =
    ".claude/projects/-work-demo/5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01.jsonl";

// A home with conversations of the session-file sources and of two database sources.
class UnreadableSourceSyncTest : public ::testing::Test {
public:
    void SetUp() override {
        for (const auto& [fixture, into] :
             {std::pair{"claude", ".claude"}, {"gemini", ".gemini"}, {"copilot", ".copilot"}})
            fs::copy(fs::path(TOLVA_FIXTURES_DIR) / fixture, home.path(into), fs::copy_options::recursive);
        rollout = home.write(
            ".codex/sessions/rollout-alpha.jsonl",
            R"({"timestamp":"2025-09-19T09:02:12Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"Fix the build"}]}})"
            "\n");
        testing::executeSQL(
            home.path(".codex/state_5.sqlite"),
            "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, "
            "updated_at INTEGER, title TEXT);"
            "INSERT INTO threads VALUES ('alpha', '" +
                rollout.string() + "', 1758272500, 1758272600, 'Alpha');");
        testing::executeSQL(
            home.path(".local/share/opencode/opencode.db"),
            "CREATE TABLE session (id TEXT, directory TEXT, title TEXT, time_created INTEGER, time_updated "
            "INTEGER);"
            "CREATE TABLE message (id TEXT, session_id TEXT, time_created INTEGER, data TEXT);"
            "CREATE TABLE part (id TEXT, message_id TEXT, time_created INTEGER, data TEXT);"
            "INSERT INTO session VALUES ('ses1', '/work/web', 'Web work', 1758270000000, 1758270100000);"
            "INSERT INTO message VALUES ('m1', 'ses1', 1758270010000, '{\"role\":\"user\"}');"
            "INSERT INTO part VALUES ('p1', 'm1', 1, '{\"type\":\"text\",\"text\":\"Style the page\"}');");
        testing::executeSQL(home.path(".config/goose/sessions.db"),
                            "CREATE TABLE sessions (id TEXT, name TEXT, updated_at INTEGER);"
                            "CREATE TABLE messages (session_id TEXT, role TEXT, content TEXT);"
                            "INSERT INTO sessions VALUES ('g1', 'Goose chat', 1758260000);"
                            "INSERT INTO messages VALUES ('g1', 'user', 'Hello goose');");
    }

    void TearDown() override {
        // Let the temporary home be removed even where a case took permissions away.
        for (const fs::path& path : restricted) ::chmod(path.c_str(), 0755);
    }

    // An empty home and library, then the stores of SetUp.
    void resetHome() {
        TearDown();
        restricted.clear();
        database.reset();
        for (const auto& entry : fs::directory_iterator(home.folder.path())) fs::remove_all(entry.path());
        database = std::make_shared<TolvaDatabase>(home.environment);
        SetUp();
    }

    LibrarySyncResult sync() {
        return LibrarySyncService(database, SourceAdapterRegistry())
            .syncAll(AppSettingsSnapshot{}, home.environment);
    }

    std::map<std::string, std::vector<std::string>> library() {
        return testing::storedConversationTexts(*database);
    }
    std::optional<SourceHealthStatus> health(SourceKind kind) {
        return testing::storedHealth(*database, kind);
    }

    bool hasDiagnosticMentioning(std::string_view text) {
        for (const auto& diagnostic : database->read([&](LibraryReader& r) { return r.diagnostics(); }))
            if (diagnostic.message.find(text) != std::string::npos) return true;
        return false;
    }

    void takeAwayPermissions(const fs::path& path) {
        restricted.push_back(path);
        ::chmod(path.c_str(), 0);
    }

    // Puts a FIFO, a folder or an empty file where a store's file or folder was.
    void replace(const fs::path& path, fs::file_type with) {
        fs::remove_all(path);
        if (with == fs::file_type::fifo) ::mkfifo(path.c_str(), 0644);
        if (with == fs::file_type::directory) fs::create_directory(path);
        if (with == fs::file_type::regular) std::ofstream{path};
    }

    // The temporary home and its runtime environment.
    struct Home {
        fs::path path(std::string_view relative) const { return folder.path() / relative; }
        fs::path write(std::string_view relative, std::string_view content,
                       long modified = 1800000000) const {
            const fs::path file = folder.write(relative, content);
            testing::setModificationTime(file, modified);
            return file;
        }
        testing::TemporaryDirectory folder;
        AppRuntimeEnvironment environment{folder.path()};
    } home;
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(home.environment);
    fs::path rollout;
    std::vector<fs::path> restricted;
};

bool permissionsApply() { return ::geteuid() != 0; }

// A store that exists but cannot be read: the installation fails with the path and the cause, is
// degraded, and the library keeps every conversation; once readable again, it syncs as before.
TEST_F(UnreadableSourceSyncTest, AStoreThatCannotBeReadFailsItsImportAndKeepsItsConversations) {
    struct Case {
        const char* name;
        SourceKind kind;
        std::string path;  // below the home
        std::function<void(UnreadableSourceSyncTest&, const fs::path&)> breakIt;
        std::string cause;
        bool needsPermissions = false;
    };
    using T = UnreadableSourceSyncTest;
    const auto chmodded = [](T& test, const fs::path& path) { test.takeAwayPermissions(path); };
    const auto as = [](fs::file_type type) {
        return [type](T& test, const fs::path& path) { test.replace(path, type); };
    };
    const std::vector<Case> cases = {
        {"Claude projects folder without permissions", SourceKind::claude, ".claude/projects", chmodded,
         "Permission denied", true},
        {"Claude projects folder replaced by a FIFO", SourceKind::claude, ".claude/projects",
         as(fs::file_type::fifo), "it is not a folder"},
        {"Claude history replaced by a folder", SourceKind::claude, ".claude/history.jsonl",
         as(fs::file_type::directory), "it is a folder"},
        {"Gemini chats folder without permissions", SourceKind::gemini, ".gemini/tmp/3f2a9c0b/chats",
         chmodded, "Permission denied", true},
        {"Copilot session folder replaced by a file", SourceKind::copilot, ".copilot/session-state",
         as(fs::file_type::regular), "it is not a folder"},
        {"OpenCode storage folder without permissions", SourceKind::opencode, ".local/share/opencode",
         chmodded, "Permission denied", true},
        {"OpenCode database replaced by a FIFO", SourceKind::opencode, ".local/share/opencode/opencode.db",
         as(fs::file_type::fifo), "it is not a regular file"},
        {"OpenCode database replaced by a folder", SourceKind::opencode, ".local/share/opencode/opencode.db",
         as(fs::file_type::directory), "it is a folder"},
        {"Goose database replaced by a zero-byte file", SourceKind::goose, ".config/goose/sessions.db",
         as(fs::file_type::regular), "it is empty"},
        {"Goose database without its tables", SourceKind::goose, ".config/goose/sessions.db",
         [](T&, const fs::path& path) {
             fs::remove(path);
             testing::executeSQL(path, "CREATE TABLE unrelated (x);");
         },
         "does not contain a recognizable sessions table"},
        {"Codex state database replaced by a zero-byte file", SourceKind::codex, ".codex/state_5.sqlite",
         as(fs::file_type::regular), "it is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && !permissionsApply()) continue;  // root reads through any permission
        resetHome();
        ASSERT_TRUE(sync().refreshFailures.empty());
        const auto before = library();
        ASSERT_GE(before.size(), 7u);

        const fs::path path = home.path(c.path);
        c.breakIt(*this, path);
        const auto result = sync();
        ASSERT_EQ(result.refreshFailures.size(), 1u);
        EXPECT_NE(result.refreshFailures[0].find(c.cause), std::string::npos) << result.refreshFailures[0];
        if (c.kind != SourceKind::goose || c.cause != "does not contain a recognizable sessions table") {
            EXPECT_NE(result.refreshFailures[0].find(path.string()), std::string::npos)
                << result.refreshFailures[0];
        }
        EXPECT_EQ(health(c.kind), SourceHealthStatus::degraded);
        EXPECT_EQ(library(), before);
    }
}

// Inside a store: a file that cannot be read, or whole-file JSON cut short while its tool rewrites
// it, keeps its conversation with a diagnostic naming it; the rest of the store syncs.
TEST_F(UnreadableSourceSyncTest, AFileThatCannotBeReadKeepsItsConversation) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const auto before = library();

    const fs::path gemini = home.path(kGeminiSession);
    std::string whole;
    {
        std::ifstream in(gemini);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    home.write(kGeminiSession, whole.substr(0, whole.size() / 2), 1900000000);
    if (permissionsApply()) {
        // Changed since the last sync, so that they are read again.
        for (const fs::path& file : {home.path(kClaudeTranscript), rollout}) {
            takeAwayPermissions(file);
            testing::setModificationTime(file, 1900000000L);
        }
    }
    // A log past the size cap is kept unread (a sparse file: nothing is written or read).
    const fs::path copilot = home.path(".copilot/session-state/7c1e4b2a/events.jsonl");
    ASSERT_EQ(::truncate(copilot.c_str(), (64 << 20) + 1), 0);

    const auto result = sync();
    EXPECT_TRUE(result.refreshFailures.empty());
    EXPECT_EQ(library(), before);
    EXPECT_TRUE(
        hasDiagnosticMentioning(gemini.string() + "\u201d couldn't be read: it is not a whole JSON object"));
    EXPECT_TRUE(
        hasDiagnosticMentioning(copilot.string() + "\u201d couldn't be read: it is larger than 64 MB"));
    if (permissionsApply()) {
        EXPECT_TRUE(hasDiagnosticMentioning(home.path(kClaudeTranscript).string() +
                                            "\u201d couldn't be read: Permission denied"));
        EXPECT_TRUE(hasDiagnosticMentioning(rollout.string() + "\u201d couldn't be read: Permission denied"));
    }

    // Whole again: read again at the next sync, though nothing else changed.
    home.write(kGeminiSession, whole, 1900000000);
    EXPECT_TRUE(sync().refreshFailures.empty());
    EXPECT_FALSE(hasDiagnosticMentioning(gemini.string()));
}

// What is gone is gone: a deleted transcript, or a deleted database, takes its conversations out.
TEST_F(UnreadableSourceSyncTest, OnlyWhatIsGoneLeavesTheLibrary) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const auto before = library();
    ASSERT_TRUE(before.count("claude:5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01"));
    ASSERT_TRUE(before.count("opencode:ses1"));
    fs::remove(home.path(kClaudeTranscript));
    fs::remove(home.path(".local/share/opencode/opencode.db"));

    EXPECT_TRUE(sync().refreshFailures.empty());
    const auto after = library();
    EXPECT_FALSE(after.count("claude:5d7e2a10-4c1b-4e8e-9a55-0c3f1e2b7a01"));
    EXPECT_FALSE(after.count("opencode:ses1"));
    EXPECT_EQ(after.size(), before.size() - 2);
}

}  // namespace
}  // namespace tolva
