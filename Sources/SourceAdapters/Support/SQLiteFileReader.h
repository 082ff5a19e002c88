#pragma once
// Read-only queries on other tools' SQLite files, where they lie. Every call opens its own
// connection as SQLiteConnection::Options::forOtherToolsFile says (read-only, or immutable when
// that alone keeps -wal and -shm files from being made; a lock the tool holds is waited for
// briefly), runs one statement, and closes the connection on every path: nothing is ever created,
// written or copied. The whole result is held
// in memory. Safe to call from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DatabaseError.h"
#include "Platform/SQLiteValue.h"

namespace tolva {

// One result row: column name → value. Column order is not kept; of two result columns with the
// same name the later one wins. The accessors give the value's accessor, or absent/false when the
// row has no such column.
struct SQLiteRow {
    std::map<std::string, SQLiteValue, std::less<>> columns;

    // The column's value, or nullptr when the row has no column of that name.
    const SQLiteValue* find(std::string_view column) const;
    std::optional<std::string> stringValue(std::string_view column) const;
    std::optional<double> doubleValue(std::string_view column) const;
    std::optional<std::int64_t> int64Value(std::string_view column) const;
    bool boolValue(std::string_view column) const;

    bool operator==(const SQLiteRow&) const = default;
};

namespace SQLiteFileReader {

// The reader's failure: what failed (opening the file, preparing the statement, or stepping
// through its rows), with SQLite's own message and the file's path in its description, e.g.
// "SQLite error 26 in “/home/al/.codex/state_5.sqlite”: file is not a database". The statement's
// text is left out: the installation's health message shows the description.
class Error : public DatabaseError {
public:
    enum class Kind { openFailed, prepareFailed, stepFailed };

    Error(Kind kind, const DatabaseError& cause);
    Kind kind() const { return kind_; }
    // SQLite's own message.
    const std::string& sqliteMessage() const { return message(); }

private:
    Kind kind_;
};

// Runs the first statement of `sql` on the database file at `path` and returns every row, in the
// order SQLite produces them (text cut at its first NUL, invalid UTF-8 replaced by U+FFFD; NULL
// and zero-length blobs kept apart). `parameters` are bound to ?1, ?2, … in order: any value that
// comes from data is passed this way, never written into the statement text. Throws
// SQLiteFileReader::Error: openFailed (missing or unopenable file), prepareFailed (bad SQL, missing
// table or column, a file that is not a database), stepFailed (failure while stepping, such as a
// lock held by the owner); rows read before a failure are discarded.
std::vector<SQLiteRow> readRows(const std::filesystem::path& path, std::string_view sql,
                                const std::vector<SQLiteValue>& parameters = {});

// The same statement and rows as readRows, but each row is handed to `visit` as it is stepped
// instead of being held: memory stays bounded by one row however large the table. `visit` may
// move from the row; it returns false to stop (the remaining rows are not read). Throws as
// readRows; rows handed over before a failure have already been seen by `visit`.
void forEachRow(const std::filesystem::path& path, std::string_view sql,
                const std::vector<SQLiteValue>& parameters, const std::function<bool(SQLiteRow& row)>& visit);

}  // namespace SQLiteFileReader

}  // namespace tolva
