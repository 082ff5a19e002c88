/*
 * Exercises SQLiteConnection and its companions on real database files in a fresh temporary
 * directory per test: open options, busy timeouts, the cached-statement pool, typed getters,
 * binding without a copy, transactions and lists bound as one JSON array. A second group opens
 * stores made by otherToolsStore as another tool's files through Options::forOtherToolsFile, with
 * folderState showing that nothing beside the file was made or changed, and covers live
 * write-ahead logs, held locks and refused links. Further tests cover named in-memory databases,
 * SQLite's freed memory in a process of its own, and DatabaseError's description.
 */
#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Platform/DatabaseError.h"
#include "Platform/SQLiteConnection.h"
#include "Platform/SQLiteTransaction.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

using namespace std::chrono_literals;

SQLiteConnection::Options writable(std::optional<std::chrono::milliseconds> busyTimeout = std::nullopt) {
    // Writable connections may create the file; the busy timeout stays off unless given, so a held
    // lock fails at once.
    return {.readOnly = false, .create = true, .busyTimeout = busyTimeout};
}

SQLiteConnection::Options readOnly() {
    return {.readOnly = true, .create = false, .busyTimeout = std::nullopt};
}

class SQLiteConnectionTest : public ::testing::Test {
protected:
    // The table holds one value of each storage class in v (integer, real, text, blob and NULL)
    // under ids 1 to 5; the setup connection closes when SetUp returns.
    void SetUp() override {
        SQLiteConnection setup(path, writable());
        setup.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
        setup.execute("INSERT INTO t VALUES (1, 42), (2, 1.5), (3, 'text'), (4, x'00ff'), (5, NULL)");
    }

    std::int64_t count(SQLiteConnection& connection) {
        auto statement = connection.prepare("SELECT count(*) FROM t");
        // count(*) always yields one row, so the result of the first step is not checked.
        statement.step();
        return statement.integer(0);
    }

    testing::TemporaryDirectory directory;
    // directory is declared before path, so it is built before path's initializer asks for its
    // location; swapping the two would read an unbuilt member.
    std::string path = (directory.path() / "store.db").string();
};

TEST_F(SQLiteConnectionTest, OpenOptionsDecideWhatTheConnectionMayDo) {
    SQLiteConnection reader(path, readOnly());
    try {
        reader.execute("DELETE FROM t");
        ADD_FAILURE() << "a read-only connection wrote";
    } catch (const DatabaseError& error) {
        // The error keeps the result code, the file and the failing statement.
        EXPECT_EQ(error.resultCode(), 8);  // SQLITE_READONLY
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.statement(), "DELETE FROM t");
    }
    EXPECT_EQ(count(reader), 5);

    const std::string missing = (directory.path() / "missing.db").string();
    EXPECT_THROW(SQLiteConnection(missing, readOnly()), DatabaseError);
    EXPECT_THROW(SQLiteConnection(missing, {.readOnly = false, .create = false, .busyTimeout = std::nullopt}),
                 DatabaseError);
    // Neither failing open left a file behind; only create = true makes one.
    EXPECT_FALSE(std::filesystem::exists(missing));
    SQLiteConnection created(missing, writable());
    EXPECT_TRUE(std::filesystem::exists(missing));
}

TEST_F(SQLiteConnectionTest, ABusyTimeoutWaitsForTheLockAndNoneFailsAtOnce) {
    SQLiteConnection owner(path, writable());
    // The transaction sits in a unique_ptr so that another thread can end it by resetting the
    // pointer.
    auto lock = std::make_unique<SQLiteTransaction>(owner, SQLiteTransaction::Kind::write);

    SQLiteConnection impatient(path, writable());
    try {
        // With no busy timeout the second writer fails at once with a busy error instead of
        // waiting.
        SQLiteTransaction write(impatient, SQLiteTransaction::Kind::write);
        ADD_FAILURE() << "took a lock that is held";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isBusy());
    }

    SQLiteConnection patient(path, writable(60s));
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        lock.reset();
    });
    // The 60-second timeout outlasts the roughly 100 ms before the release thread drops the other
    // transaction.
    SQLiteTransaction write(patient, SQLiteTransaction::Kind::write);  // waits for the release
    patient.execute("DELETE FROM t WHERE id = 5");
    write.commit();
    release.join();
    EXPECT_EQ(count(owner), 4);
}

TEST_F(SQLiteConnectionTest, CachedStatementsAreLentOneAtATimeAndComeBackClean) {
    SQLiteConnection connection(path, writable());
    const std::string sql = "SELECT v FROM t WHERE id = ?";
    {
        auto first = connection.prepareCached(sql);
        first.bind(1, std::int64_t{1});
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.integer(0), 42);
        // The cached statement is still out on loan, so asking for the same text again throws
        // rather than lending it twice.
        EXPECT_THROW(connection.prepareCached(sql), std::logic_error);
        // Statements of their own never clash, whatever their text.
        auto own = connection.prepare(sql);
        auto another = connection.prepare(sql);
    }
    // first went back to the cache when its block ended.
    auto again = connection.prepareCached(sql);
    EXPECT_FALSE(again.step());  // the binding was cleared: id = NULL matches nothing
}

TEST_F(SQLiteConnectionTest, TypedGettersTellStorageClassesApart) {
    SQLiteConnection connection(path, readOnly());
    auto statement = connection.prepare("SELECT id, v AS value FROM t ORDER BY id");
    EXPECT_EQ(statement.columnIndex("value"), 1);
    EXPECT_EQ(statement.columnIndex("missing"), -1);
    std::vector<SQLiteValue> values;
    while (statement.step()) values.push_back(statement.value(1));
    EXPECT_EQ(values, (std::vector<SQLiteValue>{
                          SQLiteValue::integer(42), SQLiteValue::real(1.5), SQLiteValue::text("text"),
                          SQLiteValue::blob(std::string("\0\xff", 2)), SQLiteValue::null()}));

    auto row = connection.prepare("SELECT 'x', NULL, 2.5, 7");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), "x");
    EXPECT_EQ(row.optionalText(1), std::nullopt);
    // text gives an empty string for NULL, where optionalText gives nullopt.
    EXPECT_EQ(row.text(1), "");
    EXPECT_EQ(row.optionalReal(2), 2.5);
    EXPECT_EQ(row.optionalReal(1), std::nullopt);
    EXPECT_EQ(row.integer(3), 7);
    EXPECT_EQ(row.columnKind(3), SQLiteValue::Kind::integer);
}

// A whole text bound without a copy keeps every byte, an inner NUL too, as a text and not a blob;
// bytes bound as a blob without a copy stay a blob.
TEST_F(SQLiteConnectionTest, TextsBoundWhereTheyStandKeepEveryByte) {
    SQLiteConnection connection(path, readOnly());
    const std::vector<std::string> texts = {"", "plain", std::string("inner\0nul", 9), std::string(1, '\0'),
                                            std::string(100000, 'z')};
    for (const std::string& text : texts) {
        // length(CAST(? AS BLOB)) counts bytes, whereas SQLite's length of a text counts
        // characters up to the first NUL; "inner\0nul" thus gives 9.
        auto statement = connection.prepare("SELECT ?, typeof(?), length(CAST(? AS BLOB))");
        statement.bindTextView(1, text).bindTextView(2, text).bindTextView(3, text);
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.value(0), SQLiteValue::text(text));
        EXPECT_EQ(statement.text(1), "text");
        EXPECT_EQ(statement.integer(2), static_cast<std::int64_t>(text.size()));

        auto blob = connection.prepare("SELECT ?, typeof(?)");
        blob.bindBlobView(1, text).bindBlobView(2, text);
        ASSERT_TRUE(blob.step());
        EXPECT_EQ(blob.value(0), SQLiteValue::blob(text));
        // typeof reports blob, so the bytes were not turned into text.
        EXPECT_EQ(blob.text(1), "blob");
    }
}

TEST_F(SQLiteConnectionTest, TransactionsRollBackUnlessCommitted) {
    SQLiteConnection connection(path, writable());
    {
        SQLiteTransaction transaction(connection, SQLiteTransaction::Kind::write);
        connection.execute("DELETE FROM t");
        EXPECT_TRUE(connection.inTransaction());
    }
    // Leaving the block without commit rolled the delete back, so all five rows remain.
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(count(connection), 5);
    {
        SQLiteTransaction transaction(connection, SQLiteTransaction::Kind::write);
        connection.execute("DELETE FROM t WHERE id = 1");
        transaction.commit();
    }
    EXPECT_EQ(count(connection), 4);
}

TEST_F(SQLiteConnectionTest, ListsOfAnyLengthBindAsOneJSONArray) {
    SQLiteConnection connection(path, readOnly());
    const std::vector<std::string_view> texts = {"plain",          "qu\"ote",   "back\\slash",
                                                 "tab\tnew\nline", "caf\u00e9", ""};
    auto echo = connection.prepare("SELECT value FROM json_each(?) ORDER BY key");
    // The whole list binds to one parameter as a JSON array; ordering by key returns the items in
    // list order, so quotes, backslashes, control characters, non-ASCII text and the empty string
    // must all survive escaping.
    echo.bind(1, SQLiteValue::textArray(texts));
    std::vector<std::string> back;
    while (echo.step()) back.push_back(echo.string(0));
    EXPECT_EQ(back, std::vector<std::string>(texts.begin(), texts.end()));

    std::vector<std::int64_t> ids(100000);  // beyond any limit of host parameters
    // The ids run from -50000 to 49999 and so cover row ids 1 to 5, each once, giving a count of
    // 5.
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int64_t>(i) - 50000;
    auto matching = connection.prepare("SELECT count(*) FROM t WHERE " + inBoundArray("id"));
    matching.bind(1, SQLiteValue::integerArray(ids));
    ASSERT_TRUE(matching.step());
    EXPECT_EQ(matching.integer(0), 5);
}

// Every entry of the folder with its content and modification time, to show nothing changed.
std::map<std::string, std::string> folderState(const std::filesystem::path& folder) {
    // Each entry's record joins its modification time to the nanosecond, its mode and its content,
    // so any new, removed or altered file changes the map.
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::ostringstream content;
        content << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        state[entry.path().filename().string()] = std::to_string(st.st_mtim.tv_sec) + "." +
                                                  std::to_string(st.st_mtim.tv_nsec) + " " +
                                                  std::to_string(st.st_mode) + " " + content.str();
    }
    return state;
}

// Another tool's store: a table of three rows, in write-ahead-log mode or not, closed.
std::string otherToolsStore(const std::filesystem::path& folder, bool writeAheadLog) {
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "store.db").string();
    SQLiteConnection tool(path, writable());
    if (writeAheadLog) tool.queryText("PRAGMA journal_mode = WAL");
    tool.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    tool.execute("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    return path;
}

TEST_F(SQLiteConnectionTest, AnotherToolsFileIsReadWithoutAnythingMadeOrChangedBesideIt) {
    // Characters that would end the path or add a parameter in a URI that did not encode them.
    const std::vector<std::string> folders = {"plain", "a?immutable=0&mode=rwc#x%41 y"};
    for (bool writeAheadLog : {true, false}) {
        for (const std::string& name : folders) {
            SCOPED_TRACE(name + (writeAheadLog ? " (WAL)" : " (rollback journal)"));
            const auto folder = directory.path() / (writeAheadLog ? "wal" : "journal") / name;
            const std::string store = otherToolsStore(folder, writeAheadLog);
            const auto before = folderState(folder);

            const auto options = SQLiteConnection::Options::forOtherToolsFile(store);
            // Only the write-ahead-log store is opened as immutable; the rollback-journal store is
            // not.
            EXPECT_EQ(options.immutable, writeAheadLog);
            EXPECT_TRUE(options.readOnly);
            {
                SQLiteConnection reader(store, options);
                EXPECT_EQ(count(reader), 3);
                EXPECT_EQ(reader.path(), store);
                EXPECT_THROW(reader.execute("DELETE FROM t"), DatabaseError);
            }
            // Not even a lock, journal or shared-memory file was left beside the store.
            EXPECT_EQ(folderState(folder), before);
        }
    }
}

TEST_F(SQLiteConnectionTest, AnotherToolsFileWithALiveLogIsReadWholeAndNotAsImmutable) {
    const auto folder = directory.path() / "live";
    const std::string store = otherToolsStore(folder, true);
    // The tool is running: its connection holds the -wal file with a row not yet in the file.
    SQLiteConnection tool(store, writable());
    // With automatic checkpoints off, the new row stays only in the -wal file while this
    // connection is open.
    tool.execute("PRAGMA wal_autocheckpoint = 0");
    tool.execute("INSERT INTO t VALUES (4, 'd')");
    ASSERT_TRUE(std::filesystem::exists(store + "-wal"));

    // Found where it lies, or through a link elsewhere (the -wal file is beside the file itself).
    const std::string link = (directory.path() / "link.db").string();
    std::filesystem::create_symlink(store, link);
    // The -wal file lies beside the target, not beside the link, so the options must find the live
    // log either way; opening as immutable would skip the log and show 3 rows instead of 4.
    for (const std::string& found : {store, link}) {
        const auto options = SQLiteConnection::Options::forOtherToolsFile(found);
        EXPECT_FALSE(options.immutable) << found;
        SQLiteConnection reader(found, options);
        EXPECT_EQ(count(reader), 4) << found;
    }
}

TEST_F(SQLiteConnectionTest, AnotherToolsLockIsWaitedForBrieflyThenNamedInTheError) {
    const std::string store = otherToolsStore(directory.path() / "locked", false);
    SQLiteConnection tool(store, writable());
    // An exclusive transaction keeps readers of a rollback-journal store out until it commits.
    tool.execute("BEGIN EXCLUSIVE");  // as while the tool writes: readers of a rollback journal wait

    try {
        // After the 150 ms timeout the read gives up, and the error must name the file and
        // SQLite's lock message.
        SQLiteConnection reader(store, SQLiteConnection::Options::forOtherToolsFile(store, 150ms));
        count(reader);
        ADD_FAILURE() << "read a file that is locked";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.isBusy()) << error.description();
        EXPECT_NE(error.description().find(store), std::string::npos) << error.description();
        EXPECT_NE(error.description().find("database is locked"), std::string::npos) << error.description();
    }

    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        tool.execute("COMMIT");
    });
    // A 30-second timeout outlasts the 100 ms before COMMIT, so this reader gets all three rows.
    SQLiteConnection patient(store, SQLiteConnection::Options::forOtherToolsFile(store, 30s));
    EXPECT_EQ(count(patient), 3);
    release.join();
}

TEST_F(SQLiteConnectionTest, ALinkAnywhereInThePathIsRefusedWhenAsked) {
    namespace fs = std::filesystem;
    const fs::path real = directory.path() / "real";
    fs::create_directories(real);
    // In WAL mode SQLite looks for the store's -wal file, which is made a link below.
    SQLiteConnection(path, writable()).execute("PRAGMA journal_mode = WAL");
    const std::string target = (real / "target.db").string();
    SQLiteConnection(target, writable()).execute("CREATE TABLE untouched(x)");
    fs::create_directory_symlink(real, directory.path() / "linked-folder");
    fs::create_symlink(target, directory.path() / "linked.db");
    // The store itself is no link, but its -wal file points at a file that does not exist yet.
    fs::create_symlink(real / "elsewhere", path + "-wal");

    auto refusing = writable();
    refusing.refuseLinks = true;
    for (const fs::path& through :
         {directory.path() / "linked-folder" / "target.db", directory.path() / "linked.db", fs::path(path)}) {
        SCOPED_TRACE(through.string());
        try {
            SQLiteConnection connection(through.string(), refusing);
            connection.execute("CREATE TABLE written(x)");
            ADD_FAILURE() << "opened through a link";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.resultCode(), SQLITE_CANTOPEN) << error.description();
        }
    }
    // Nothing was created through the -wal link, and the target still holds only its own table.
    EXPECT_FALSE(fs::exists(real / "elsewhere"));
    EXPECT_EQ(SQLiteConnection(target, readOnly()).queryText("SELECT group_concat(name) FROM sqlite_master"),
              "untouched");
    fs::remove(path + "-wal");
    // count takes a non-const reference, so the connection is built through make_unique to give an
    // lvalue; with the link removed, the store opens and shows its five rows.
    EXPECT_EQ(count(*std::make_unique<SQLiteConnection>(path, refusing)), 5);
}

TEST(SQLiteConnectionInMemoryTest, ANameIsSharedByItsConnectionsWhileOneStaysOpen) {
    const SQLiteConnection::Options memory{.readOnly = false,
                                           .create = true,
                                           .busyTimeout = std::nullopt,
                                           .refuseLinks = false,
                                           .immutable = false,
                                           .inMemory = true};
    auto readOnlyMemory = memory;
    readOnlyMemory.readOnly = true;
    readOnlyMemory.create = false;

    // With inMemory set the name only identifies a shared in-memory database, so connections
    // giving the same name see the same tables.
    SQLiteConnection owner("first", memory);
    owner.execute("CREATE TABLE t(x)");
    owner.execute("INSERT INTO t VALUES (1)");
    SQLiteConnection reader("first", readOnlyMemory);
    EXPECT_EQ(reader.queryText("SELECT count(*) FROM t"), "1");
    EXPECT_THROW(reader.execute("INSERT INTO t VALUES (2)"), DatabaseError);
    SQLiteConnection other("second", memory);
    EXPECT_EQ(other.queryText("SELECT count(*) FROM sqlite_master"), "0");
    // No file by that name was made in the working directory.
    EXPECT_FALSE(std::filesystem::exists("first"));
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of /proc/self/statm counts resident pages; with 4096-byte pages each counts
    // as 4 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// SQLite is configured once per process, before its first connection: the test runs in a process
// of its own, with the allocator tuned as the command tunes it (freed memory kept, not trimmed).
TEST(SQLiteMemoryTest, ABlockOfMegabytesSQLiteFreesDoesNotStayResident) {
    // The threadsafe style runs the death test in a freshly started process, so SQLite's
    // once-per-process setup and the allocator settings reach only it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A 32 MiB mmap threshold keeps the 16 MiB block in the heap, and a 1 GiB trim threshold stops
    // free from trimming it, so growth under 4096 KiB shows the pages were given back;
    // returnLargeFreedBlocks must succeed on both calls, and exit codes 2, 3 and 4 tell which step
    // failed.
    EXPECT_EXIT(
        {
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            if (!SQLiteConnection::returnLargeFreedBlocks() || !SQLiteConnection::returnLargeFreedBlocks())
                _exit(2);
            SQLiteConnection connection(":memory:", writable());
            const long before = residentKiB();
            // A value of 16 MiB, every page of it written, made and freed by SQLite.
            if (connection.queryText("SELECT length(randomblob(16777216))") != "16777216") _exit(3);
            std::fprintf(stderr, "resident growth %ld KiB\n", residentKiB() - before);
            _exit(residentKiB() - before < 4096 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "resident growth");
}

TEST(DatabaseErrorTest, DescriptionNamesCodeFileMessageAndStatement) {
    // With a file and a statement the description adds the quoted path and the statement; without
    // them it gives only the code and message.
    EXPECT_EQ(
        DatabaseError(517, "database is locked", "/l/library.sqlite", "COMMIT").description(),
        "SQLite error 517 in \u201c/l/library.sqlite\u201d: database is locked - while executing `COMMIT`");
    EXPECT_EQ(DatabaseError(26, "file is not a database").description(),
              "SQLite error 26: file is not a database");
    // Extended busy codes count as busy too, while SQLITE_LOCKED does not.
    for (int busy : {SQLITE_BUSY, SQLITE_BUSY_SNAPSHOT, SQLITE_BUSY_RECOVERY})
        EXPECT_TRUE(DatabaseError(busy, "").isBusy()) << busy;
    EXPECT_FALSE(DatabaseError(SQLITE_LOCKED, "").isBusy());
}

}  // namespace
}  // namespace tolva
