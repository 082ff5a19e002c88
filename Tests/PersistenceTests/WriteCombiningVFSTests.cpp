#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Persistence/Internal/WriteCombiningVFS.h"
#include "Platform/DatabaseError.h"
#include "Platform/SQLiteConnection.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::testing {
namespace {

SQLiteConnection::Options writing(bool combining) {
    SQLiteConnection::Options options;
    options.create = true;
    options.vfs = combining ? WriteCombiningVFS::name() : nullptr;
    return options;
}

// Opened as the file a first import builds: the journal in memory, no syncs, and a page cache of a
// few pages, so that transactions spill pages and read them back before they commit.
std::unique_ptr<SQLiteConnection> openBuilt(const std::filesystem::path& path, bool combining) {
    auto connection = std::make_unique<SQLiteConnection>(path.string(), writing(combining));
    connection->queryText("PRAGMA journal_mode = MEMORY");
    connection->execute("PRAGMA synchronous = OFF");
    connection->execute("PRAGMA cache_size = 10");
    return connection;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(int row, int length) {
    return std::string(static_cast<std::size_t>(length), 'a' + row % 26);
}

// Rows 0 … count - 1 of t (id, body), each body 5,000 letters.
void insertRows(SQLiteConnection& db, int count) {
    for (int row = 0; row < count; ++row) {
        auto insert = db.prepare("INSERT INTO t (id, body) VALUES (?, ?)");
        insert.bind(1, std::int64_t{row});
        insert.bind(2, text(row, 5000));
        insert.step();
    }
}

// Runs of new pages longer than one gathered write, pages written again in place, pages spilled
// and read back, a rolled-back transaction that had spilled, rows deleted and the file shrunk.
void buildSample(SQLiteConnection& db) {
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, key TEXT UNIQUE, body TEXT)");
    for (int batch = 0; batch < 6; ++batch) {
        db.execute("BEGIN");
        for (int i = 0; i < 60; ++i) {
            const int row = batch * 60 + i;
            auto insert = db.prepare("INSERT INTO t (key, body) VALUES (?, ?)");
            insert.bind(1, std::to_string(row * 7919 % 1000));
            insert.bind(2, text(row, row % 5 == 0 ? 120000 : 900));
            insert.step();
        }
        db.execute("UPDATE t SET body = body || 'x' WHERE id % 3 = 0");
        db.execute("COMMIT");
    }
    db.execute("BEGIN");
    db.execute("UPDATE t SET body = upper(body)");
    db.execute("ROLLBACK");
    db.execute("DELETE FROM t WHERE id % 2 = 0");
    db.execute("VACUUM");
}

TEST(WriteCombiningVFSTests, AFileWrittenThroughItHoldsTheSameBytesAsThroughTheDefaultLayer) {
    TemporaryDirectory folder;
    for (const bool combining : {false, true}) {
        auto db = openBuilt(folder.path() / (combining ? "combined.db" : "plain.db"), combining);
        buildSample(*db);
    }
    const std::string plain = fileBytes(folder.path() / "plain.db");
    ASSERT_GT(plain.size(), 2u << 20);
    EXPECT_TRUE(plain == fileBytes(folder.path() / "combined.db"));
}

// What a commit wrote is in the file when the commit returns: another connection, through the
// default layer, reads it while the writing one stays open; the writer reads its own spilled rows.
TEST(WriteCombiningVFSTests, ACommitsPagesAreInTheFileWhenItReturns) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "built.db";
    auto db = openBuilt(path, true);
    db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");
    db->execute("BEGIN");
    insertRows(*db, 400);
    EXPECT_EQ(db->queryText("SELECT sum(length(body)) FROM t WHERE id % 7 = 0"), std::to_string(58 * 5000));
    db->execute("COMMIT");

    SQLiteConnection::Options readOnly;
    readOnly.readOnly = true;
    SQLiteConnection reader(path.string(), readOnly);
    EXPECT_EQ(reader.queryText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(reader.queryText("SELECT count(*) || ' ' || sum(length(body)) FROM t"), "400 2000000");
    EXPECT_EQ(reader.queryText("SELECT body FROM t WHERE id = 399"), text(399, 5000));
}

// A write the file refuses (here: past the process's file size limit) fails the statement whose
// pages it held, not a later one, and is not taken for written.
TEST(WriteCombiningVFSTests, AWriteTheFileRefusesFailsTheCommit) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "built.db";
    auto db = openBuilt(path, true);
    db->execute("PRAGMA cache_size = 2000");
    db->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, body TEXT)");

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 2u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool failed = false;
    try {
        db->execute("BEGIN");
        insertRows(*db, 1000);
        db->execute("COMMIT");
    } catch (const DatabaseError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_TRUE(failed);
    EXPECT_LE(std::filesystem::file_size(path), 2u << 20);
}

}  // namespace
}  // namespace tolva::testing
