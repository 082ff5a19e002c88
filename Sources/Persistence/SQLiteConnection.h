#pragma once
// A thin RAII layer over the SQLite C interface for the library database: connections with a
// statement cache, statements with bound arguments and typed column reads that tell NULL apart,
// and transactions that roll back unless committed. Every failure throws DatabaseError.
// Internal to Persistence.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tolva::sqlite {

// One bound argument: NULL, integer, float or text.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
Value optionalText(const std::optional<std::string>& text);
Value optionalReal(const std::optional<double>& number);

class Connection;

// A prepared statement leased from its connection's cache. Bindings and the cursor are reset when
// the lease ends, so the next user starts clean. One lease per statement text at a time.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // 1-based bind positions, as SQLite counts them.
    Statement& bind(int index, const Value& value);
    Statement& bindAll(const std::vector<Value>& values);
    // Binds without copying: `text` must stay alive and unchanged until the lease ends or the
    // position is bound again (the lease clears its bindings when it ends).
    Statement& bindTextView(int index, std::string_view text);
    Statement& bindInteger(int index, std::int64_t value);
    Statement& bindReal(int index, double value);
    Statement& bindNull(int index);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs the statement to its end, ignoring any rows.
    void execute();
    // Like execute(), but a PRIMARY KEY or UNIQUE conflict returns false instead of throwing; the
    // failed statement changed nothing and the transaction goes on.
    bool executeUnlessKeyTaken();

    // Column access for the current row. `columnIndex` is -1 for a name the result lacks.
    int columnIndex(std::string_view name) const;
    int columnType(int index) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    bool isNull(int index) const;
    std::string text(int index) const;  // the value as text (numbers converted by SQLite)
    std::string_view textView(int index) const;  // the same without a copy, until the next step
    std::int64_t integer(int index) const;
    double real(int index) const;

    const std::string& sql() const;

private:
    friend class Connection;
    struct Cached;
    Statement(Connection& connection, Cached& cached);
    [[noreturn]] void fail(int resultCode) const;

    Connection* connection_;
    Cached* cached_;
};

class Connection {
public:
    // Opens (creating when missing) the file read-write with extended result codes and the busy
    // timeout. Throws DatabaseError.
    Connection(const std::string& path, std::chrono::milliseconds busyTimeout);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepares (once per text, then from the cache) a single statement.
    Statement prepare(const std::string& sql);
    // Prepares and runs a statement without arguments, ignoring its rows.
    void execute(const std::string& sql);
    // The first column of the first row of a statement without arguments, as text; absent when
    // there is no row or the value is NULL.
    std::optional<std::string> queryText(const std::string& sql);

    std::int64_t lastInsertRowID() const;
    sqlite3* handle() const { return db_; }

    // The bytes of the TEXT or BLOB value in `column` of the row `rowid` of `table`, read straight
    // into the result: a large value selected as a column is first copied into a value of SQLite's
    // own. A TEXT value gives the database's encoding of it. Throws DatabaseError (also for a value
    // of another type).
    std::string readValueBytes(const char* table, const char* column, std::int64_t rowid);

    // Throws the DatabaseError for `resultCode` with the connection's message.
    [[noreturn]] void fail(int resultCode, const std::string& sql = {}) const;

private:
    friend class Statement;
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<Statement::Cached>, std::less<>> cache_;
};

// A transaction on one connection: BEGIN IMMEDIATE (a write: takes the write lock at once, waiting
// up to the busy timeout) or BEGIN DEFERRED (a read: the snapshot starts with its first read).
// Rolled back when destroyed without commit().
class Transaction {
public:
    enum class Kind { read, write };
    Transaction(Connection& connection, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace tolva::sqlite

namespace tolva::sqlite {

// A JSON array of the texts, for binding a list of any length as one argument:
// `column IN (SELECT value FROM json_each(?))`. Bytes are passed through unchanged (only quotes,
// backslashes and control characters are escaped), so every text comes back exactly.
std::string jsonTextArray(const std::vector<std::string>& texts);
// The condition `column IN (SELECT value FROM json_each(?))`.
std::string inJsonArray(std::string_view column);

}  // namespace tolva::sqlite
