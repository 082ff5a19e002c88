#pragma once
// One prepared SQLite statement: bound arguments, stepping, and typed reads of the current row.
// A statement either borrows a cached one from its connection (SQLiteConnection::prepareCached,
// for fixed SQL: bindings and cursor are reset when it goes away, so the next user starts clean)
// or owns one prepared for this use (SQLiteConnection::prepare, for SQL built per call: finalised
// when it goes away). Used by one thread at a time, like its connection. Failures throw
// DatabaseError with SQLite's message, the file's path and the statement's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SQLiteValue.h"

struct sqlite3_stmt;

namespace tolva {

class SQLiteConnection;

class SQLiteStatement {
public:
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&&) = delete;
    ~SQLiteStatement();

    // Bind positions are 1-based, as SQLite counts them. Texts and values are copied.
    SQLiteStatement& bind(int position, std::string_view text);
    SQLiteStatement& bind(int position, std::int64_t number);
    SQLiteStatement& bind(int position, double number);
    SQLiteStatement& bind(int position, const SQLiteValue& value);
    SQLiteStatement& bindNull(int position);
    // Binds `values` to positions 1, 2, … in order.
    SQLiteStatement& bindAll(const std::vector<SQLiteValue>& values);
    // Binds without copying: `text` must stay alive and unchanged until the statement goes away or
    // the position is bound again.
    SQLiteStatement& bindTextView(int position, std::string_view text);
    // The same for a whole std::string, which ends in a NUL: when it holds no other NUL it is bound as
    // a NUL-terminated text, which SQLite reads where it stands where a text of a given length is
    // copied whole the first time it is asked for as a C string (as the full-text tokenizer does).
    SQLiteStatement& bindTextView(int position, const std::string& text);
    // Binds bytes as a blob without copying them, on the same terms as bindTextView.
    SQLiteStatement& bindBlobView(int position, std::string_view bytes);

    // Advances to the next row; false when the statement is done.
    bool step();
    // Runs the statement to its end, ignoring any rows.
    void execute();
    // Like execute(), but a PRIMARY KEY or UNIQUE conflict returns false instead of throwing; the
    // failed statement changed nothing and a transaction around it goes on.
    bool executeUnlessKeyTaken();

    // The current row. Column indexes are 0-based.
    int columnCount() const;
    // The name of the result column ("" when SQLite gives none).
    std::string columnName(int column) const;
    // The index of the result column of that name, or -1 when the result has none.
    int columnIndex(std::string_view name) const;
    SQLiteValue::Kind columnKind(int column) const;
    bool isNull(int column) const;
    // The value as text (numbers converted by SQLite; "" for NULL), valid until the next step.
    std::string_view text(int column) const;
    std::string string(int column) const { return std::string(text(column)); }
    std::optional<std::string> optionalText(int column) const;
    // The value as SQLite converts it (0 for NULL or text that is no number).
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;
    // The value with its storage class; text and blobs byte for byte.
    SQLiteValue value(int column) const;

    // The statement's text.
    std::string_view sql() const;
    // The connection it runs on, which a reader of its rows may also use (on the same thread).
    SQLiteConnection& connection() const { return *connection_; }

private:
    friend class SQLiteConnection;
    // `leased` is the cache entry's in-use flag for a borrowed statement, null for an owned one.
    SQLiteStatement(SQLiteConnection& connection, sqlite3_stmt* statement, bool* leased);
    SQLiteStatement& checked(int resultCode);
    [[noreturn]] void fail(int resultCode) const;

    SQLiteConnection* connection_;
    sqlite3_stmt* statement_;
    bool* leased_;
};

// The condition `column IN (SELECT value FROM json_each(?))`, for a list bound as one JSON array
// (SQLiteValue::textArray, SQLiteValue::integerArray).
std::string inBoundArray(std::string_view column);

}  // namespace tolva
