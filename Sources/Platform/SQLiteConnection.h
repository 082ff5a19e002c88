#pragma once
// The one way into SQLite: a connection to one database file, whether the library or another
// tool's store. Extended result codes are on; every failure throws DatabaseError with SQLite's
// message and the file's path. A connection and its statements are used by one thread at a time
// (any thread); a program opens one connection per thread that reads side by side.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SQLiteStatement.h"

struct sqlite3;

namespace tolva {

class SQLiteConnection {
public:
    struct Options {
        // Only reads: no statement can write, and a missing file fails to open. Files of other
        // tools are opened this way where they lie, never copied.
        bool readOnly = false;
        // Creates the file when it is missing (read-write connections only).
        bool create = false;
        // How long a statement waits for a lock another connection holds before it fails busy;
        // absent: it fails at once.
        std::optional<std::chrono::milliseconds> busyTimeout;
        // Refuses to open when any part of the path is a symbolic link (SQLite would follow it),
        // and never follows one at the -wal or -shm file.
        bool refuseLinks = false;
        // Read-only connections only: the file is taken to be one that nothing changes while it
        // is open (SQLite's immutable parameter), so no lock is taken and no -wal or -shm file is
        // read or made beside it.
        bool immutable = false;
        // The path is a name, not a file: the database lives in this process's memory, shared by
        // every connection that opens the same name while one of them stays open.
        bool inMemory = false;
        // The registered SQLite file layer the file is opened through, by name; null: the default.
        const char* vfs = nullptr;

        // How to open another tool's database where it lies so that nothing is ever created or
        // changed in that tool's folder: a file in write-ahead-log mode whose -wal file does not
        // exist is opened immutable (a read-only connection would create -wal and -shm files
        // there, and with no -wal there is nothing to miss); any other file read-only. A lock the
        // tool holds is waited for up to `busyTimeout` before a statement fails busy.
        static Options forOtherToolsFile(const std::string& path,
                                         std::chrono::milliseconds busyTimeout = std::chrono::seconds(2));
    };

    // Opens the file. Throws DatabaseError (a missing file without `create`, a file that cannot
    // be opened). A file that is not a database opens, and fails at its first statement.
    SQLiteConnection(std::string path, Options options);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // The path and options it was opened with, so another connection can be opened alike.
    const std::string& path() const { return path_; }
    const Options& options() const { return options_; }

    // A statement for fixed SQL: prepared on first use, then taken from the connection's cache.
    // One user per text at a time (a second one is a programming error: std::logic_error).
    SQLiteStatement prepareCached(const std::string& sql);
    // A statement of its own for SQL built per call, finalised when it goes away. Only the first
    // statement of the text is prepared; the rest is ignored.
    SQLiteStatement prepare(std::string_view sql);
    // Prepares and runs a statement without arguments, ignoring its rows.
    void execute(std::string_view sql);
    // The first column of the first row of a statement without arguments, as text; absent when
    // there is no row or the value is NULL.
    std::optional<std::string> queryText(std::string_view sql);

    std::int64_t lastInsertRowID() const;
    // Rows the last finished INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;
    // True while a transaction is open on the connection.
    bool inTransaction() const;
    // When this connection closes as the file's last, its write-ahead log is left as it is (the next
    // opening reads it back) instead of being copied into the file, synced and deleted.
    void leaveWriteAheadLogAtClose();

    // The bytes of the TEXT or BLOB value in `column` of the row `rowid` of `table`, read straight
    // into the result: a large value selected as a column is first copied into a value of SQLite's
    // own. A TEXT value gives the database's encoding of it. Throws DatabaseError (also for a value
    // of another type).
    std::string readValueBytes(const char* table, const char* column, std::int64_t rowid);

    // Throws the DatabaseError for `resultCode` with the connection's message and the file's path.
    [[noreturn]] void fail(int resultCode, std::string_view sql = {}) const;

    // Process-wide: SQLite stops keeping memory statistics, which nothing here reads and which
    // take one process-wide mutex on every allocation of every connection (so connections that
    // read side by side wait for each other). Call it at the start of a program, before the first
    // connection opens; afterwards SQLite refuses it, which only costs speed. Returns whether it
    // took effect.
    static bool turnOffMemoryStatistics();
    // Process-wide, as turnOffMemoryStatistics and before the first connection opens: a block of
    // megabytes SQLite frees (the record of a long text) hands its pages back to the system (see
    // returnedMemory), not kept resident beside the next one. Returns whether it took effect.
    static bool returnLargeFreedBlocks();

private:
    friend class SQLiteStatement;
    friend class SQLiteTransaction;
    struct CachedStatement;
    // Ends the open transaction, if any, without throwing (for a transaction that is given up).
    void rollBackQuietly() noexcept;

    std::string path_;
    Options options_;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<CachedStatement>, std::less<>> cache_;
};

}  // namespace tolva
