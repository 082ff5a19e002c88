#include <gtest/gtest.h>
#include <sqlite3.h>

#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/SourceAdapterRegistry.h"
#include "SourceAdaptersTests/DatabaseStoreFixture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using namespace DatabaseAdapterSupport;

TEST(DatabaseAdapterSupportTest, RowsAsJSON) {
    SQLiteRow row;
    row.columns = {{"i", SQLiteValue::integer(42)},
                   {"r", SQLiteValue::real(1.5)},
                   {"t", SQLiteValue::text("caf\u00e9")},
                   {"b", SQLiteValue::blob("ok")},
                   {"x", SQLiteValue::blob(std::string("\xff\x00", 2))},
                   {"n", SQLiteValue::null()}};
    EXPECT_EQ(writeJsonCompact(jsonObject(row, BlobForm::base64)),
              R"({"b":"b2s=","i":42,"n":null,"r":1.5,"t":"café","x":"\/wA="})");
    EXPECT_EQ(writeJsonCompact(jsonObject(row, BlobForm::textElseBase64)),
              R"({"b":"ok","i":42,"n":null,"r":1.5,"t":"café","x":"\/wA="})");
}

TEST(DatabaseAdapterSupportTest, SelectListNamesOnlyPresentColumns) {
    testing::TemporaryDirectory directory;
    const auto database = directory.path() / "store.db";
    testing::executeSQL(database,
                        "CREATE TABLE message (id TEXT, data TEXT, extra BLOB);"
                        "INSERT INTO message VALUES ('m', '{}', x'00');");
    const std::string list = selectList(database, "message", {"id", "session_id", "data"});
    EXPECT_EQ(list, "id, NULL AS session_id, data");
    const auto rows = SQLiteFileReader::readRows(database, "SELECT " + list + " FROM message");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columns.size(), 3u);
    EXPECT_TRUE(rows[0].find("session_id")->isNull());
    EXPECT_TRUE(columnNames(database, "nothing").empty());  // a keyword, and no such table
    EXPECT_EQ(columnNames(database, "message"), (std::vector<std::string>{"id", "data", "extra"}));
}

TEST(DatabaseAdapterSupportTest, AnUnchangedDatabaseRetainsWhatItsLastReadGave) {
    testing::TemporaryDirectory directory;
    const auto database = directory.write("store.db", "x");
    SourceInstallation installation;
    installation.id = "goose:" + directory.string();
    SourceImportBatch read;
    read.installation = installation;
    for (const char* id : {"goose:b", "goose:a", "goose:b"}) {
        ConversationRecord conversation;
        conversation.stableID = id;
        read.conversations.push_back(conversation);
    }
    read.diagnostics.push_back(warning("note-" + installation.id, installation.id, "Careful."));
    const auto fingerprints = databaseFingerprints(database);
    EXPECT_EQ(fingerprints.size(), 2u);
    EXPECT_EQ(fingerprints.at(database.string() + "-wal"), "0.0:0");
    finishDatabaseBatch(read, "key", fingerprints);
    ASSERT_TRUE(read.cursor);
    EXPECT_EQ(read.cursor->cursorKey, "key");
    EXPECT_EQ(Json::parse(read.cursor->payloadJSON)["files"], Json(fingerprints));

    const auto kept =
        unchangedDatabaseBatch(installation, read.cursor, "key", databaseFingerprints(database));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->conversations.empty());
    EXPECT_EQ(kept->retainedConversationIDs, std::set<std::string>({"goose:a", "goose:b"}));
    ASSERT_EQ(kept->diagnostics.size(), 1u);
    EXPECT_EQ(kept->diagnostics[0].id, read.diagnostics[0].id);
    EXPECT_EQ(kept->diagnostics[0].installationID, installation.id);
    EXPECT_EQ(kept->diagnostics[0].severity, DiagnosticSeverity::warning);
    EXPECT_EQ(kept->diagnostics[0].message, "Careful.");
    ASSERT_TRUE(kept->cursor);
    EXPECT_EQ(kept->cursor->payloadJSON, read.cursor->payloadJSON);
    EXPECT_EQ(kept->installation, installation);

    EXPECT_FALSE(unchangedDatabaseBatch(installation, std::nullopt, "key", fingerprints));
    EXPECT_FALSE(unchangedDatabaseBatch(installation, read.cursor, "other", fingerprints));
    ImportCursor broken = *read.cursor;
    broken.payloadJSON =
        R"({"conversations":[1],"diagnostics":[],"files":)" + Json(fingerprints).dump() + "}";
    EXPECT_FALSE(unchangedDatabaseBatch(installation, broken, "key", fingerprints));
    directory.write("store.db-wal", "");
    EXPECT_TRUE(unchangedDatabaseBatch(installation, read.cursor, "key", databaseFingerprints(database)))
        << "an empty log holds no write";
    directory.write("store.db-wal", "log");
    EXPECT_FALSE(unchangedDatabaseBatch(installation, read.cursor, "key", databaseFingerprints(database)))
        << "a write-ahead log that appeared";
}

// A write that only reached the log still changes the fingerprints.
TEST(DatabaseAdapterSupportTest, FingerprintsFollowTheWriteAheadLog) {
    testing::TemporaryDirectory directory;
    const auto database = directory.path() / "store.db";
    testing::executeSQL(database, "PRAGMA journal_mode = WAL; CREATE TABLE t (x);");
    const auto before = databaseFingerprints(database);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0; INSERT INTO t VALUES (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const auto after = databaseFingerprints(database);
    sqlite3_close(writer);
    EXPECT_EQ(after.at(database.string()), before.at(database.string())) << "the main file is untouched";
    EXPECT_NE(after.at(database.string() + "-wal"), before.at(database.string() + "-wal"));
}

TEST(DatabaseAdapterSupportTest, DefaultListHoldsTheDatabaseAdapters) {
    std::set<SourceKind> kinds;
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) kinds.insert(adapter->kind());
    for (SourceKind kind :
         {SourceKind::codex, SourceKind::opencode, SourceKind::conductor, SourceKind::goose}) {
        EXPECT_TRUE(kinds.contains(kind)) << rawValue(kind);
    }
}

}  // namespace
}  // namespace tolva
