#pragma once
// Read-only queries on other tools' SQLite files, where they lie. Every call opens its own
// connection with SQLITE_OPEN_READONLY (no URI, no immutable flag, no busy timeout), runs one
// statement, and closes the connection on every path: nothing is ever written or copied. The whole
// result is held in memory. Safe to call from any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Error.h"

namespace tolva {

// One column value of one row, typed by SQLite's storage class for that value.
class SQLiteValue {
public:
    enum class Kind { integer, real, text, blob, null };

    SQLiteValue() = default;  // null
    static SQLiteValue integer(std::int64_t value);
    static SQLiteValue real(double value);
    static SQLiteValue text(std::string value);
    static SQLiteValue blob(std::string bytes);
    static SQLiteValue null() { return {}; }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    // The payload as stored: for `integer`, `real`, and the text or bytes of `text` and `blob`.
    std::int64_t integerPayload() const { return integer_; }
    double realPayload() const { return real_; }
    const std::string& bytesPayload() const { return bytes_; }

    // integer → decimal text; real → shortest round-trip text, whole values with ".0" ("2.0");
    // text → the text; blob → its bytes when they are valid UTF-8; otherwise absent.
    std::optional<std::string> stringValue() const;
    // integer → converted; real → itself; text → the whole text as a C-locale number (no leading
    // blank, nothing left over); otherwise absent.
    std::optional<double> doubleValue() const;
    // integer → itself; real → truncated toward zero when finite and inside the 64-bit range;
    // text → an optional sign and decimal digits only, in range; otherwise absent.
    std::optional<std::int64_t> int64Value() const;
    // integer → not 0; real → not ±0 (NaN is true); text → lower-cased "1", "true" or "yes";
    // blob and null → false.
    bool boolValue() const;

    bool operator==(const SQLiteValue&) const = default;

private:
    Kind kind_ = Kind::null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string bytes_;
};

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

// The reader's failure. Its user-facing description is a generic one (the failure is shown to the
// user as a degraded installation); `sqliteMessage()` holds SQLite's own message, or
// "Unknown SQLite error" when there was no connection to ask.
class Error : public tolva::Error {
public:
    enum class Kind { openFailed, prepareFailed, stepFailed };

    Error(Kind kind, std::string sqliteMessage);
    Kind kind() const { return kind_; }
    const std::string& sqliteMessage() const { return sqliteMessage_; }

private:
    Kind kind_;
    std::string sqliteMessage_;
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
