// The database-backed sources run through the sync service into a real library.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdapters/Codex/CodexAdapter.h"
#include "SourceAdapters/Conductor/ConductorAdapter.h"
#include "SourceAdapters/Goose/GooseAdapter.h"
#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "SourceStoreContents.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using testing::executeSQL;

std::string timedRolloutLine(const std::string& timestamp, const std::string& role, const std::string& text) {
    return R"({"timestamp":")" + timestamp +
           R"(","type":"response_item","payload":{"type":"message","role":")" + role +
           R"(","content":[{"type":"input_text","text":")" + text + R"("}]}})" + "\n";
}

class DatabaseSourcesSyncTest : public ::testing::Test {
protected:
    // Each test starts from a fresh temporary home holding one store for each of the four
    // adapters, plus a second Goose folder whose store is not a database, so every test begins
    // with exactly one failure it can expect.
    void SetUp() override {
        // Codex: a state database and two rollouts.
        alpha = home.write(".codex/sessions/2025/09/19/rollout-alpha.jsonl",
                           timedRolloutLine("2025-09-19T09:02:12.457Z", "user", "Fix the build") +
                               timedRolloutLine("2025-09-19T09:02:20Z", "assistant", "Fixed."));
        beta = home.write(".codex/sessions/2025/09/19/rollout-beta.jsonl",
                          timedRolloutLine("2025-09-19T10:00:00Z", "user", "Add tests"));
        // The rows point at the absolute paths of the two rollouts just written, so the Codex
        // adapter reaches them through the database. The thread times (created_at 1758272500 for
        // alpha) are deliberately unlike the event times, so the test can tell which one a message
        // took.
        executeSQL(home.path() / ".codex/state_5.sqlite",
                   "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, "
                   "updated_at INTEGER, title TEXT, source TEXT, cwd TEXT);"
                   "INSERT INTO threads VALUES ('alpha', '" +
                       alpha.string() +
                       "', 1758272500, 1758272600, 'Alpha', 'cli', '/work/app');"
                       "INSERT INTO threads VALUES ('beta', '" +
                       beta.string() + "', 1758276000, 1758276100, 'Beta', 'cli', '/work/app');");

        testing::writeOpenCodeStore(home.path() / ".local/share/opencode/opencode.db");
        testing::writeConductorStore(home.path() /
                                     "Library/Application Support/com.conductor.app/conductor.db");

        // Goose: one good store, and one that is no database at all.
        testing::writeGooseStore(home.path() / ".config/goose/sessions.db");
        // 4096 bytes of 'x' carry no SQLite header. Opening them yields SQLite error 26, "file is
        // not a database", which is the one failure every test expects from this Goose folder.
        home.write(".local/share/goose/sessions.db", std::string(4096, 'x'));
    }

    // Syncs the fixture's own library against the fixture's home.
    LibrarySyncResult sync() { return syncInto(database, environment); }

    // Static so that snapshotOfAFullSync can run the same sync into a separate library. A new
    // service is built on every call, so nothing carries over between syncs except what the
    // library database holds. The adapter order fixes the order of refreshFailures: in the locked
    // test, Conductor's failure comes before Goose's.
    static LibrarySyncResult syncInto(const std::shared_ptr<TolvaDatabase>& library,
                                      const AppRuntimeEnvironment& environment) {
        LibrarySyncService service(
            library,
            SourceAdapterRegistry({std::make_shared<CodexAdapter>(), std::make_shared<OpenCodeAdapter>(),
                                   std::make_shared<ConductorAdapter>(), std::make_shared<GooseAdapter>()}));
        return service.syncAll(AppSettingsSnapshot{}, environment);
    }

    // The same list is passed here and in snapshotOfAFullSync, so snapshot comparisons are like
    // for like.
    std::string snapshot() { return testing::librarySnapshot(*database, {"page", "ship", "goose"}); }

    // The library a first sync of the same home gives, in a library of its own.
    std::string snapshotOfAFullSync() const {
        // Declared before the library so the library is destroyed first and is closed before its
        // folder is removed on return.
        testing::TemporaryDirectory elsewhere;
        // Reads the same home but keeps the library in a different folder, so no earlier library
        // state can leak into the comparison.
        const AppRuntimeEnvironment fresh(home.path(), elsewhere.path());
        auto library = std::make_shared<TolvaDatabase>(fresh);
        syncInto(library, fresh);
        return testing::librarySnapshot(*library, {"page", "ship", "goose"});
    }

    fs::path openCodeDatabase() const { return home.path() / ".local/share/opencode/opencode.db"; }
    fs::path conductorDatabase() const {
        return home.path() / "Library/Application Support/com.conductor.app/conductor.db";
    }
    fs::path gooseDatabase() const { return home.path() / ".config/goose/sessions.db"; }

    // Every file below the home folder outside the library's own folder, with its bytes.
    std::map<std::string, std::string> sourceFiles() const {
        std::map<std::string, std::string> contents;
        for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
            const std::string path = entry.path().string();
            // The trailing "/" keeps a sibling folder whose name merely begins with the library
            // folder's name from being skipped.
            if (!entry.is_regular_file() ||
                path.starts_with(environment.applicationSupportDirectory.string() + "/"))
                continue;
            // Binary mode so the bytes compare exactly, with no newline translation.
            std::ifstream in(entry.path(), std::ios::binary);
            contents[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return contents;
    }

    std::set<std::string> storedConversationIDs() {
        std::set<std::string> ids;
        for (const auto& conversation :
             database->read([&](LibraryReader& r) { return r.allConversations(true); }))
            ids.insert(conversation.stableID);
        return ids;
    }

    // A conversation that is missing gives an empty vector rather than failing, so tests can
    // compare texts directly.
    std::vector<std::string> storedTexts(const std::string& conversationID) {
        std::vector<std::string> texts;
        const auto detail =
            database->read([&](LibraryReader& r) { return r.conversationDetail(conversationID); });
        if (detail) {
            for (const auto& message : detail->messages) texts.push_back(message.text);
        }
        return texts;
    }

    // Members initialize in declaration order: home must exist before environment takes its path,
    // and environment before the database is opened with it.
    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(environment);
    fs::path alpha, beta;
};

TEST_F(DatabaseSourcesSyncTest, EverySourceReachesTheLibraryAndAFailureStaysWithItsInstallation) {
    // Snapshots every source file's bytes before the sync so the sync can be shown to leave them
    // unchanged.
    const auto before = sourceFiles();
    const auto result = sync();
    EXPECT_EQ(sourceFiles(), before);  // the other tools' files are read in place, never written
    // One installation for each Goose folder plus one each for Codex, OpenCode and Conductor.
    ASSERT_EQ(result.installations.size(), 5u);
    // The damaged store's line says which file and what SQLite found.
    ASSERT_EQ(result.refreshFailures.size(), 1u);
    // The curly quotes around the path are part of the expected text, so the failure format must
    // keep them.
    EXPECT_EQ(result.refreshFailures[0], "Goose: SQLite error 26 in \u201c" +
                                             (home.path() / ".local/share/goose/sessions.db").string() +
                                             "\u201d: file is not a database");

    EXPECT_EQ(storedConversationIDs(), (std::set<std::string>{"codex:alpha", "codex:beta", "opencode:ses1",
                                                              "conductor:c1", "goose:g1"}));
    EXPECT_EQ(storedTexts("codex:alpha"), (std::vector<std::string>{"Fix the build", "Fixed."}));
    EXPECT_EQ(storedTexts("opencode:ses1"), (std::vector<std::string>{"Style the page"}));
    EXPECT_EQ(storedTexts("conductor:c1"), (std::vector<std::string>{"Ship it"}));
    EXPECT_EQ(storedTexts("goose:g1"), (std::vector<std::string>{"Hello goose"}));

    // Codex messages keep the times of their events, not the thread's.
    const auto alphaDetail =
        database->read([&](LibraryReader& r) { return r.conversationDetail("codex:alpha"); });
    ASSERT_TRUE(alphaDetail && alphaDetail->messages.size() == 2);
    // 09:02:12.457Z is 1758272532.457, which is 32.457 s after the thread's created_at of
    // 1758272500. Matching it shows the message took its event time.
    EXPECT_DOUBLE_EQ(alphaDetail->messages[0].createdAt, 1758272532.457);
    EXPECT_DOUBLE_EQ(alphaDetail->messages[1].createdAt, 1758272540.0);

    const auto broken = database->read([&](LibraryReader& r) {
        return r.installation("goose:" + (home.path() / ".local/share/goose").string());
    });
    ASSERT_TRUE(broken);
    // The broken store marks only its own installation degraded. The other Goose folder's
    // conversation goal:g1 is still imported above.
    EXPECT_EQ(broken->healthStatus, SourceHealthStatus::degraded);
    // The stored health message is the failure line without its "Goose: " prefix.
    EXPECT_EQ("Goose: " + broken->healthMessage.value_or(""), result.refreshFailures[0]);

    const auto codexCursor = database->read(
        [&](LibraryReader& r) { return r.importCursor("codex:" + (home.path() / ".codex").string()); });
    ASSERT_TRUE(codexCursor);
    // Cursor keys are compared literally, so changing the key string an adapter writes will fail
    // these checks.
    EXPECT_EQ(codexCursor->cursorKey, "codex-root-scan-v4");
    const auto openCodeCursor = database->read([&](LibraryReader& r) {
        return r.importCursor("opencode:" + (home.path() / ".local/share/opencode").string());
    });
    ASSERT_TRUE(openCodeCursor);
    EXPECT_EQ(openCodeCursor->cursorKey, "opencode-db-v3");
}

// A sync over databases that did not change reads none of them (each is garbage by now, with its
// old size and time) and leaves the library as it was.
TEST_F(DatabaseSourcesSyncTest, UnchangedDatabasesAreNotReadAgain) {
    // Emptying Conductor's messages leaves session rows only, so the first sync records a warning
    // that the unchanged second sync must keep.
    executeSQL(conductorDatabase(), "DELETE FROM session_messages;");  // a metadata-only warning
    sync();
    const std::string first = snapshot();
    EXPECT_EQ(first, snapshotOfAFullSync());
    for (const fs::path& store : {openCodeDatabase(), conductorDatabase(), gooseDatabase()}) {
        // After this, any attempt to read one of these stores would fail and add a failure. Seeing
        // just the one Goose failure therefore shows none was opened.
        testing::overwriteKeepingFingerprint(store);
    }
    const auto result = sync();
    // The Goose store that was never a database is not among the overwritten stores, so it still
    // fails as before.
    ASSERT_EQ(result.refreshFailures.size(), 1u) << "only the store that never was a database";
    EXPECT_TRUE(result.refreshFailures[0].starts_with("Goose: "));
    EXPECT_EQ(snapshot(), first);
}

TEST_F(DatabaseSourcesSyncTest, AChangedDatabaseIsReadWhole) {
    sync();
    // Removes ses1 and adds ses2 with its own message and part. The next sync must drop the first
    // and import the second.
    executeSQL(
        openCodeDatabase(),
        "DELETE FROM session WHERE id = 'ses1';"
        "INSERT INTO session VALUES ('ses2', NULL, '/work/web', 'Second', '1.0', 'p', NULL, NULL, "
        "1758280000000, 1758280100000);"
        "INSERT INTO message VALUES ('m2', 'ses2', 1758280010000, '{\"role\":\"user\"}');"
        "INSERT INTO part VALUES ('p2', 'm2', 1, '{\"type\":\"text\",\"text\":\"Style the footer\"}');");
    executeSQL(conductorDatabase(), "UPDATE sessions SET title = 'Renamed task';");
    sync();
    // A store that changed is replaced as a whole, so a session deleted at the source is deleted
    // from the library too.
    EXPECT_FALSE(storedConversationIDs().contains("opencode:ses1"));
    EXPECT_EQ(storedTexts("opencode:ses2"), (std::vector<std::string>{"Style the footer"}));
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.conversationDetail("conductor:c1"); })
                  ->conversation.title,
              "Renamed task");
    // After the incremental syncs, the library must match a library built by a single sync of the
    // same home.
    EXPECT_EQ(snapshot(), snapshotOfAFullSync());
}

TEST_F(DatabaseSourcesSyncTest, CodexRereadsOnlyChangedRolloutsAndKeepsTheRest) {
    sync();
    // The temporary stream flushes and closes at the end of the statement, so the appended line is
    // on disk before the next sync.
    std::ofstream(alpha, std::ios::app) << timedRolloutLine("2025-09-19T09:03:00Z", "user", "One more thing");
    // Only beta's row changes while its rollout file stays the same. The new title must still
    // reach the library.
    executeSQL(home.path() / ".codex/state_5.sqlite",
               "UPDATE threads SET title = 'Beta renamed' WHERE id = 'beta';");

    sync();
    EXPECT_EQ(storedTexts("codex:alpha"),
              (std::vector<std::string>{"Fix the build", "Fixed.", "One more thing"}));
    EXPECT_EQ(storedTexts("codex:beta"), (std::vector<std::string>{"Add tests"}));
    const auto betaDetail =
        database->read([&](LibraryReader& r) { return r.conversationDetail("codex:beta"); });
    ASSERT_TRUE(betaDetail);
    EXPECT_EQ(betaDetail->conversation.title, "Beta renamed") << "a changed row rebuilds its thread";
    EXPECT_EQ(snapshot(), snapshotOfAFullSync());

    // The alpha rollout file stays on disk. Removing the row alone must drop the conversation
    // while beta is kept.
    executeSQL(home.path() / ".codex/state_5.sqlite", "DELETE FROM threads WHERE id = 'alpha';");
    sync();
    EXPECT_FALSE(storedConversationIDs().contains("codex:alpha"));
    EXPECT_TRUE(storedConversationIDs().contains("codex:beta"));
}

// A store in write-ahead-log mode that its tool has closed has no -wal file: a read-only
// connection would make -wal and -shm files in the tool's folder, so none may appear.
TEST_F(DatabaseSourcesSyncTest, WriteAheadLogStoresAreReadWithoutAnyFileMadeOrChangedBesideThem) {
    // WAL mode is stored in each database file, so it stays in effect after the helper's
    // connection closes.
    for (const fs::path& store :
         {home.path() / ".codex/state_5.sqlite", openCodeDatabase(), conductorDatabase(), gooseDatabase()})
        executeSQL(store, "PRAGMA journal_mode = WAL;");
    const auto before = sourceFiles();
    // Runs two syncs, so both the first import and a later sync are checked for leaving no -wal or
    // -shm files.
    for (int round = 0; round < 2; ++round) {
        const auto result = sync();
        EXPECT_EQ(result.refreshFailures.size(), 1u) << "only the store that never was a database";
        EXPECT_EQ(sourceFiles(), before);
    }
    EXPECT_EQ(storedConversationIDs(), (std::set<std::string>{"codex:alpha", "codex:beta", "opencode:ses1",
                                                              "conductor:c1", "goose:g1"}));
    EXPECT_EQ(storedTexts("opencode:ses1"), (std::vector<std::string>{"Style the page"}));
}

TEST_F(DatabaseSourcesSyncTest, ALockedDatabaseFailsItsSyncAndImportsOnceReleased) {
    const fs::path conductor = home.path() / "Library/Application Support/com.conductor.app/conductor.db";
    sqlite3* writer = nullptr;
    // A second connection that takes an exclusive lock and holds it until COMMIT, standing in for
    // the tool writing mid-transaction.
    ASSERT_EQ(sqlite3_open(conductor.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE sessions SET title = 'mid-write';", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto result = sync();
    // Conductor's failure comes first because its adapter is registered before Goose's.
    ASSERT_EQ(result.refreshFailures.size(), 2u);  // the damaged Goose store and the locked one
    // Waited for briefly, then named with its file and SQLite's reason.
    EXPECT_EQ(result.refreshFailures[0],
              "Conductor: SQLite error 5 in \u201c" + conductor.string() + "\u201d: database is locked");
    // A locked store imports nothing, while the other sources still import in the same sync.
    EXPECT_FALSE(storedConversationIDs().contains("conductor:c1"));
    EXPECT_TRUE(storedConversationIDs().contains("opencode:ses1"));

    // Committing releases the lock and makes the 'mid-write' title the data the next sync reads.
    sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    result = sync();
    EXPECT_EQ(result.refreshFailures.size(), 1u);
    const auto detail =
        database->read([&](LibraryReader& r) { return r.conversationDetail("conductor:c1"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.title, "mid-write");
}

TEST_F(DatabaseSourcesSyncTest, ALockReleasedWithinTheWaitOnlyDelaysTheImport) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(conductorDatabase().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE sessions SET title = 'Written meanwhile';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Releases the lock after 300 ms. The test passes only if the sync keeps waiting on a locked
    // store for longer than that.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    });
    const auto result = sync();
    // Joined before any check so the writer connection is closed and the thread has finished
    // before the fixture is torn down.
    release.join();
    EXPECT_EQ(result.refreshFailures.size(), 1u) << "only the store that never was a database";
    const auto detail =
        database->read([&](LibraryReader& r) { return r.conversationDetail("conductor:c1"); });
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->conversation.title, "Written meanwhile");
}

// A store whose database is gone is stored as not found, in the words of its warning, until the
// database is back: the settings' Health shows what the diagnostics say.
TEST_F(DatabaseSourcesSyncTest, AStoreWhoseDatabaseIsGoneIsNotFound) {
    struct Case {
        std::string installationID;
        fs::path database;
        std::string message;
    };
    // One case each for OpenCode and Conductor, each naming its installation by the folder that
    // holds its database.
    const std::vector<Case> cases = {
        {"opencode:" + openCodeDatabase().parent_path().string(), openCodeDatabase(),
         "No OpenCode database was found at " + openCodeDatabase().string() + "."},
        {"conductor:" + conductorDatabase().parent_path().string(), conductorDatabase(),
         "No Conductor database was found at " + conductorDatabase().string() + "."},
    };
    // Reads the library again on every call, so each check sees the state after the latest sync.
    const auto stored = [&](const std::string& id) {
        return database->read([&](LibraryReader& r) { return r.installation(id); });
    };
    sync();
    std::vector<SourceInstallation> found;
    for (const Case& c : cases) {
        ASSERT_TRUE(stored(c.installationID)) << c.installationID;
        found.push_back(*stored(c.installationID));
        // Records each installation's health while its database is present, so the final sync can
        // be checked against it.
        EXPECT_NE(found.back().healthStatus, SourceHealthStatus::unavailable) << c.installationID;
        // Renamed rather than deleted so the same file can be restored unchanged.
        fs::rename(c.database, c.database.string() + ".away");
    }
    sync();
    for (const Case& c : cases) {
        const auto installation = stored(c.installationID);
        // With its database gone, the installation is unavailable, and its message names the exact
        // path that was looked for.
        EXPECT_EQ(installation->healthStatus, SourceHealthStatus::unavailable) << c.installationID;
        EXPECT_EQ(installation->healthMessage, c.message);
        // Puts the database back for the last sync.
        fs::rename(c.database.string() + ".away", c.database);
    }
    sync();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto installation = stored(cases[i].installationID);
        // Once the database is back, the health status and message return to what they were before
        // it went missing.
        EXPECT_EQ(installation->healthStatus, found[i].healthStatus) << cases[i].installationID;
        EXPECT_EQ(installation->healthMessage, found[i].healthMessage);
    }
}

}  // namespace
}  // namespace tolva
