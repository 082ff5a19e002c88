// The Cursor source run through the sync service into a real library.
#include <gtest/gtest.h>

#include "LibrarySync/LibrarySyncService.h"
#include "Persistence/TolvaDatabase.h"
#include "SourceAdapters/Cursor/CursorAdapter.h"
#include "SourceAdaptersTests/AdapterTestSupport.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "SourceAdaptersTests/FingerprintTestSupport.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

class CursorSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        setState(R"([{"id":"p1","name":"Alpha","lastUpdatedAt":1700000000}])", R"({"t1":"p1","t2":"p1"})");
        t1 = transcript("t1", {"Fix the build", "Fixed"}, 4000);
        t2 = transcript("t2", {"Also the docs"}, 4000);
        t3 = transcript("t3", {"Unrelated question"}, 4000);
        const fs::path exports = environment.cursorImportDirectory;
        fs::create_directories(exports);
        home.write(fs::relative(exports / "chat.md", home.path()).string(),
                   "# Exported chat\n\n## User\nHi there");
    }

    fs::path stateDatabase() const {
        return home.path() / "Library/Application Support/Cursor/User/globalStorage/state.vscdb";
    }
    void setState(const std::string& projects, const std::string& membership) const {
        testing::executeSQL(
            stateDatabase(),
            "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
            "INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', '" +
                projects +
                "');"
                "INSERT INTO ItemTable VALUES ('glass.localAgentProjectMembership.v1', '" +
                membership + "');");
    }
    fs::path transcript(const std::string& id, const std::vector<std::string>& texts, double modified) const {
        std::vector<Json> lines;
        for (const auto& text : texts) lines.push_back(Json{{"role", "user"}, {"content", text}});
        const fs::path file =
            home.write(".cursor/projects/Users-me-app/agent-transcripts/" + id + "/" + id + ".jsonl",
                       testing::jsonLines(lines));
        testing::setModificationTime(file, modified);
        return file;
    }

    static LibrarySyncResult syncInto(const std::shared_ptr<TolvaDatabase>& library,
                                      const AppRuntimeEnvironment& at) {
        LibrarySyncService service(library, SourceAdapterRegistry({std::make_shared<CursorAdapter>()}));
        return service.syncAll(AppSettingsSnapshot{}, at);
    }
    LibrarySyncResult sync() { return syncInto(database, environment); }
    std::string snapshot() {
        return withoutImportTimes(testing::librarySnapshot(*database, {"build", "docs", "there"}));
    }
    // The project list is dated by the import that read it, which no two imports share.
    static std::string withoutImportTimes(const std::string& snapshot) {
        Json parsed = *parseJsonDocument(snapshot);
        for (auto& [id, conversation] : parsed["conversations"].items()) {
            for (Json& blob : conversation["blobs"]) {
                if (blob["blobType"] == "json") blob.erase("createdAt");
            }
        }
        return parsed.dump(1);
    }
    std::string snapshotOfAFullSync() const {
        testing::TemporaryDirectory elsewhere;
        AppRuntimeEnvironment fresh(home.path(), elsewhere.path());
        fresh.cursorImportDirectory = environment.cursorImportDirectory;
        auto library = std::make_shared<TolvaDatabase>(fresh);
        syncInto(library, fresh);
        return withoutImportTimes(testing::librarySnapshot(*library, {"build", "docs", "there"}));
    }
    std::set<std::string> storedIDs() {
        std::set<std::string> ids;
        for (const auto& conversation :
             database->read([&](LibraryReader& r) { return r.allConversations(true); }))
            ids.insert(conversation.stableID);
        return ids;
    }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment{home.path()};
    std::shared_ptr<TolvaDatabase> database = std::make_shared<TolvaDatabase>(environment);
    fs::path t1, t2, t3;
};

TEST_F(CursorSyncTest, IncrementalSyncsEndWithTheLibraryOfAFullOne) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const std::string exportID = "cursor:" + (environment.cursorImportDirectory / "chat.md").string();
    EXPECT_EQ(storedIDs(), (std::set<std::string>{"cursor:p1", "cursor:t2", "cursor:t3", exportID}));
    const std::string first = snapshot();
    EXPECT_EQ(first, snapshotOfAFullSync());

    // Nothing changed: nothing is read, nothing changes.
    for (const fs::path& file : {t1, t2, t3, stateDatabase()}) testing::overwriteKeepingFingerprint(file);
    ASSERT_TRUE(sync().refreshFailures.empty());
    EXPECT_EQ(snapshot(), first);

    // The second transcript overtakes the first, a third leaves, the project is renamed.
    transcript("t1", {"Fix the build", "Fixed"}, 4000);
    transcript("t2", {"Also the docs", "Done", "Checked"}, 4100);
    fs::remove_all(t3.parent_path());
    fs::remove(stateDatabase());
    setState(R"([{"id":"p1","name":"Beta","lastUpdatedAt":1700000000}])", R"({"t1":"p1","t2":"p1"})");
    ASSERT_TRUE(sync().refreshFailures.empty());
    EXPECT_EQ(storedIDs(), (std::set<std::string>{"cursor:p1", "cursor:t1", exportID}));
    EXPECT_EQ(snapshot(), snapshotOfAFullSync());
    EXPECT_EQ(database->read([&](LibraryReader& r) { return r.conversationDetail("cursor:p1"); })
                  ->conversation.title,
              "Beta");
}

TEST_F(CursorSyncTest, AFailingStateDatabaseKeepsThePreviousLibrary) {
    ASSERT_TRUE(sync().refreshFailures.empty());
    const std::string before = snapshot();
    home.write(fs::relative(stateDatabase(), home.path()).string(), std::string(12345, 'x'));

    const auto result = sync();
    ASSERT_EQ(result.refreshFailures.size(), 1u);
    EXPECT_TRUE(result.refreshFailures[0].starts_with("Cursor: SQLite error 26"))
        << result.refreshFailures[0];
    const auto installation = database->read([&](LibraryReader& r) {
        return r.installation("cursor:" + (home.path() / "Library/Application Support/Cursor").string());
    });
    ASSERT_TRUE(installation);
    EXPECT_EQ(installation->healthStatus, SourceHealthStatus::degraded);
    EXPECT_EQ(snapshot(), before);  // pins, archives and links keep their targets
}

}  // namespace
}  // namespace tolva
