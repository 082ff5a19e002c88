/*
 * Exercises the read-only SQLite reader against databases that each test builds in the fixture's
 * temporary directory through a separate read-write connection. Every fixture test starts from a
 * table t of eight rows covering all five storage classes and a key-value table kv. The tests then
 * check how values are typed, row order, duplicate column names, streaming with an early stop,
 * parameter binding, and that only the first statement runs. They also check the kind and message
 * of each failure, behaviour under another connection's lock and open write-ahead-log transaction,
 * and that the file's bytes never change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SourceAdapters/Support/SQLiteFileReader.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using Kind = SQLiteFileReader::Error::Kind;
namespace fs = std::filesystem;

// A database made by the test with a plain read-write connection.
void execute(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, and the connection is closed before
    // the final assertion so that a failing statement still closes it.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << message;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the query expecting SQLiteFileReader::Error and returns its kind, storing SQLite's message
// when asked. When nothing is thrown it records a non-fatal failure, and the returned kind then
// means nothing.
Kind failureKind(const fs::path& path, const std::string& sql, std::string* message = nullptr) {
    try {
        SQLiteFileReader::readRows(path, sql);
    } catch (const SQLiteFileReader::Error& error) {
        if (message) *message = error.sqliteMessage();
        return error.kind();
    }
    ADD_FAILURE() << "no error for " << sql;
    return Kind::openFailed;
}

class SQLiteFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = directory.path() / "store.db";
        // Row ids 1 to 8 cover an integer, a real, non-ASCII text, a two-byte blob, an empty blob,
        // NULL, text with an embedded NUL, and bytes that are not valid UTF-8 cast to text. kv
        // holds a key with an apostrophe, doubled in the SQL.
        execute(path,
                "CREATE TABLE t(id INTEGER, v);"
                "INSERT INTO t VALUES (1, 42), (2, 1.5), (3, 'caf\u00e9'), (4, x'00ff'), (5, x''), (6, NULL),"
                "  (7, 'ab' || char(0) || 'cd'), (8, CAST(x'61ff62' AS TEXT));"
                "CREATE TABLE kv(key TEXT, value TEXT);"
                "INSERT INTO kv VALUES ('plain', 'one'), ('it''s', 'two');");
    }

    SQLiteValue valueOf(int id) {
        const auto rows =
            SQLiteFileReader::readRows(path, "SELECT v FROM t WHERE id = ?1", {SQLiteValue::integer(id)});
        EXPECT_EQ(rows.size(), 1u);
        // A wrong row count is already reported above; returning a default value keeps the
        // caller's comparison from indexing an empty vector.
        return rows.empty() ? SQLiteValue() : rows[0].columns.at("v");
    }

    testing::TemporaryDirectory directory;
    fs::path path;
};

TEST_F(SQLiteFileReaderTest, TypesEachValueByItsStorageClass) {
    EXPECT_EQ(valueOf(1), SQLiteValue::integer(42));
    EXPECT_EQ(valueOf(2), SQLiteValue::real(1.5));
    EXPECT_EQ(valueOf(3), SQLiteValue::text("caf\u00e9"));
    EXPECT_EQ(valueOf(4), SQLiteValue::blob(std::string("\x00\xff", 2)));
    EXPECT_EQ(valueOf(5), SQLiteValue::blob(""));  // an empty blob is not NULL
    EXPECT_EQ(valueOf(6), SQLiteValue::null());
    EXPECT_EQ(valueOf(7), SQLiteValue::text("ab"));  // cut at the embedded NUL
    // The byte that is not valid UTF-8 comes back as the replacement character.
    EXPECT_EQ(valueOf(8), SQLiteValue::text("a\uFFFDb"));
}

TEST_F(SQLiteFileReaderTest, RowsComeInStatementOrderAndLaterDuplicateColumnsWin) {
    // Columns are keyed by name, so the second a overwrites the first and each row holds two
    // entries.
    const auto rows =
        SQLiteFileReader::readRows(path, "SELECT id, 1 AS a, 2 AS a FROM t ORDER BY id DESC LIMIT 2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].int64Value("id"), 8);
    EXPECT_EQ(rows[1].int64Value("id"), 7);
    EXPECT_EQ(rows[0].columns.size(), 2u);
    EXPECT_EQ(rows[0].columns.at("a"), SQLiteValue::integer(2));
    EXPECT_EQ(rows[0].find("missing"), nullptr);
    EXPECT_EQ(rows[0].stringValue("missing"), std::nullopt);
    EXPECT_FALSE(rows[0].boolValue("missing"));
}

TEST_F(SQLiteFileReaderTest, StreamsRowsUntilTheVisitorStops) {
    std::vector<std::int64_t> ids;
    SQLiteFileReader::forEachRow(path, "SELECT id FROM t WHERE id > ?1 ORDER BY id",
                                 {SQLiteValue::integer(2)}, [&](SQLiteRow& row) {
                                     // Ids above 2 arrive in order. After 5 the list holds three
                                     // ids and the visitor returns false, so rows 6 to 8 are never
                                     // visited.
                                     ids.push_back(*row.int64Value("id"));
                                     return ids.size() < 3;
                                 });
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 4, 5}));

    int visited = 0;
    EXPECT_THROW(SQLiteFileReader::forEachRow(path, "SELECT * FROM missing", {},
                                              [&](SQLiteRow&) { return ++visited > 0; }),
                 SQLiteFileReader::Error);
    // Preparing fails before any row exists, so the visitor never runs.
    EXPECT_EQ(visited, 0);
}

TEST_F(SQLiteFileReaderTest, EmptyResultIsNoError) {
    EXPECT_TRUE(SQLiteFileReader::readRows(path, "SELECT * FROM t WHERE id > 100").empty());
}

TEST_F(SQLiteFileReaderTest, OnlyTheFirstStatementRuns) {
    const auto rows = SQLiteFileReader::readRows(path, "SELECT 1 AS x; SELECT 2 AS x");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].int64Value("x"), 1);
}

TEST_F(SQLiteFileReaderTest, BoundParametersCarryValuesFromData) {
    // The apostrophe travels as bound text, so it matches the second kv row without any quoting.
    const auto rows = SQLiteFileReader::readRows(path, "SELECT value FROM kv WHERE key = ?1 LIMIT 1",
                                                 {SQLiteValue::text("it's")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].stringValue("value"), "two");

    // A hostile key is only a value: it matches nothing and changes nothing.
    EXPECT_TRUE(SQLiteFileReader::readRows(path, "SELECT value FROM kv WHERE key = ?1",
                                           {SQLiteValue::text("x' OR '1'='1")})
                    .empty());
}

TEST_F(SQLiteFileReaderTest, FailuresSayWhatFailedWhereAndSQLitesMessage) {
    std::string message;
    EXPECT_EQ(failureKind(directory.path() / "missing.db", "SELECT 1", &message), Kind::openFailed);
    EXPECT_THAT(message, ::testing::HasSubstr("unable to open"));
    EXPECT_FALSE(fs::exists(directory.path() / "missing.db"));  // read-only: nothing created

    EXPECT_EQ(failureKind(path, "SELECT * FROM nowhere", &message), Kind::prepareFailed);
    // SQLite's message is passed through unchanged.
    EXPECT_EQ(message, "no such table: nowhere");
    EXPECT_EQ(failureKind(path, "SELEC 1"), Kind::prepareFailed);

    const fs::path notDatabase = directory.write("notes.db", std::string(4096, 'x'));
    // A file of 4096 'x' bytes gives no open error; the failure is reported when the statement is
    // prepared.
    EXPECT_EQ(failureKind(notDatabase, "SELECT 1 FROM t", &message), Kind::prepareFailed);
    EXPECT_THAT(message, ::testing::HasSubstr("not a database"));

    // A runtime error while stepping discards the rows already read.
    EXPECT_EQ(
        failureKind(path,
                    "SELECT id, CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) END FROM t ORDER BY id",
                    &message),
        Kind::stepFailed);
    EXPECT_EQ(message, "integer overflow");

    // What the user sees on the degraded installation: the file and SQLite's message.
    try {
        SQLiteFileReader::readRows(notDatabase, "SELECT 1 FROM t");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // The description joins SQLite's error code, the path in curly quotes and SQLite's
        // message.
        EXPECT_EQ(error.description(),
                  "SQLite error 26 in \u201c" + notDatabase.string() + "\u201d: file is not a database");
    }
}

TEST_F(SQLiteFileReaderTest, ALockHeldByTheOwnerFailsAtOnce) {
    sqlite3* owner = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &owner), SQLITE_OK);
    // The owner's exclusive transaction with an uncommitted insert blocks readers. Which of
    // prepare or step reports it is not fixed, so either kind is accepted.
    ASSERT_EQ(
        sqlite3_exec(owner, "BEGIN EXCLUSIVE; INSERT INTO kv VALUES ('k', 'v');", nullptr, nullptr, nullptr),
        SQLITE_OK);
    std::string message;
    const Kind kind = failureKind(path, "SELECT * FROM kv", &message);
    EXPECT_TRUE(kind == Kind::prepareFailed || kind == Kind::stepFailed);
    EXPECT_THAT(message, ::testing::HasSubstr("locked"));
    // Ending the transaction and closing the owner releases the lock taken above.
    sqlite3_exec(owner, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(owner);
}

TEST_F(SQLiteFileReaderTest, ALiveWriteAheadLogDatabaseIsReadWhileItsOwnerWrites) {
    const fs::path live = directory.path() / "live.db";
    sqlite3* owner = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &owner), SQLITE_OK);
    // In write-ahead-log mode the owner commits row 1 and keeps row 2 in an open transaction while
    // the reader runs.
    ASSERT_EQ(sqlite3_exec(owner,
                           "PRAGMA journal_mode=WAL; CREATE TABLE m(x); INSERT INTO m VALUES (1);"
                           "BEGIN IMMEDIATE; INSERT INTO m VALUES (2);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto rows = SQLiteFileReader::readRows(live, "SELECT x FROM m");
    ASSERT_EQ(rows.size(), 1u);  // the committed state
    EXPECT_EQ(rows[0].int64Value("x"), 1);
    sqlite3_exec(owner, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(owner);
}

TEST_F(SQLiteFileReaderTest, NeverWritesTheFile) {
    const std::string before = fileBytes(path);
    const auto time = fs::last_write_time(path);
    SQLiteFileReader::readRows(path, "SELECT * FROM t");
    // The DELETE is rejected, and the unchanged bytes, modification time and eight-row count show
    // that neither call wrote anything.
    EXPECT_THROW(SQLiteFileReader::readRows(path, "DELETE FROM t"), SQLiteFileReader::Error);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fs::last_write_time(path), time);
    EXPECT_EQ(SQLiteFileReader::readRows(path, "SELECT count(*) AS n FROM t")[0].int64Value("n"), 8);
}

}  // namespace
}  // namespace tolva
