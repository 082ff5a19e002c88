/*
 * Value conversions and the one query loop that every read goes through. `forEachRow` opens a
 * read-only connection, compiles the first statement and binds the parameters. It then steps the
 * rows, turning each column into an `SQLiteValue` keyed by column name, and hands each row to the
 * visitor. `readRows` is that loop with a visitor that collects every row. RAII holders finalize
 * the statement and close the connection on every exit, including exceptions. Every failure
 * becomes an `Error` that carries SQLite's own message.
 */
#include "SourceAdapters/SQLiteFileReader.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <utility>

#include "Platform/Numbers.h"
#include "Platform/UnicodeText.h"

namespace tolva {

// Each factory sets the kind and only its own payload; the others keep their defaults (0, 0.0,
// empty), so the defaulted `==` treats two values of the same kind and payload as equal.
SQLiteValue SQLiteValue::integer(std::int64_t value) {
    SQLiteValue v;
    v.kind_ = Kind::integer;
    v.integer_ = value;
    return v;
}

SQLiteValue SQLiteValue::real(double value) {
    SQLiteValue v;
    v.kind_ = Kind::real;
    v.real_ = value;
    return v;
}

SQLiteValue SQLiteValue::text(std::string value) {
    SQLiteValue v;
    v.kind_ = Kind::text;
    v.bytes_ = std::move(value);
    return v;
}

SQLiteValue SQLiteValue::blob(std::string bytes) {
    SQLiteValue v;
    v.kind_ = Kind::blob;
    v.bytes_ = std::move(bytes);
    return v;
}

std::optional<std::string> SQLiteValue::stringValue() const {
    switch (kind_) {
        case Kind::integer:
            return std::to_string(integer_);
        case Kind::real:
            return numbers::shortestText(real_, /*wholeWithPointZero=*/true);
        case Kind::text:
            return bytes_;
        case Kind::blob:
            // Binary blobs give absent rather than bytes that are not text.
            if (text::isValidUTF8(bytes_)) return bytes_;
            return std::nullopt;
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::optional<double> SQLiteValue::doubleValue() const {
    switch (kind_) {
        case Kind::integer:
            return static_cast<double>(integer_);
        case Kind::real:
            return real_;
        case Kind::text:
            return numbers::parseDouble(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return std::nullopt;
}

std::optional<std::int64_t> SQLiteValue::int64Value() const {
    switch (kind_) {
        case Kind::integer:
            return integer_;
        case Kind::real:
            return numbers::truncatedInt64(real_);
        case Kind::text:
            return numbers::parseInt64(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return std::nullopt;
}

namespace {

// ASCII lower-casing is exact here: no other character lower-cases into "1", "true" or "yes".
bool isTrueWord(std::string_view text) {
    // The longest accepted word, "true", has four characters, so longer text is rejected before
    // anything is copied; "Yes " also fails, because the space is kept.
    if (text.size() > 4) return false;
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower == "1" || lower == "true" || lower == "yes";
}

}  // namespace

bool SQLiteValue::boolValue() const {
    switch (kind_) {
        case Kind::integer:
            return integer_ != 0;
        case Kind::real:
            return real_ != 0;  // NaN compares unequal, so it is true
        case Kind::text:
            return isTrueWord(bytes_);
        case Kind::blob:
        case Kind::null:
            break;
    }
    return false;
}

// The transparent `std::less<>` comparator lets a `string_view` key be looked up without building
// a `std::string`.
const SQLiteValue* SQLiteRow::find(std::string_view column) const {
    auto it = columns.find(column);
    return it == columns.end() ? nullptr : &it->second;
}

std::optional<std::string> SQLiteRow::stringValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    // Both a missing column and a column holding NULL give absent.
    return v ? v->stringValue() : std::nullopt;
}

std::optional<double> SQLiteRow::doubleValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v ? v->doubleValue() : std::nullopt;
}

std::optional<std::int64_t> SQLiteRow::int64Value(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v ? v->int64Value() : std::nullopt;
}

bool SQLiteRow::boolValue(std::string_view column) const {
    const SQLiteValue* v = find(column);
    return v && v->boolValue();
}

namespace SQLiteFileReader {

namespace {

// The number is the enumerator's position: openFailed gives "error 0", prepareFailed "error 1",
// stepFailed "error 2".
std::string genericDescription(Error::Kind kind) {
    return "The operation couldn\u2019t be completed. (SQLiteFileReader.Error error " +
           std::to_string(static_cast<int>(kind)) + ".)";
}

// The deleters let `unique_ptr` release SQLite handles on every exit, including thrown errors.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// A null handle means there is no connection to ask, so a fixed text is used instead.
std::string connectionMessage(sqlite3* db) {
    if (!db) return "Unknown SQLite error";
    const char* message = sqlite3_errmsg(db);
    return message ? message : "Unknown SQLite error";
}

[[noreturn]] void fail(Error::Kind kind, sqlite3* db) { throw Error(kind, connectionMessage(db)); }

// Returns SQLite's result code. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so
// the caller's strings need not outlive the statement.
int bind(sqlite3_stmt* statement, int index, const SQLiteValue& value) {
    const std::string& bytes = value.bytesPayload();
    switch (value.kind()) {
        case SQLiteValue::Kind::integer:
            return sqlite3_bind_int64(statement, index, value.integerPayload());
        case SQLiteValue::Kind::real:
            return sqlite3_bind_double(statement, index, value.realPayload());
        case SQLiteValue::Kind::text:
            return sqlite3_bind_text64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        case SQLiteValue::Kind::blob:
            return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        case SQLiteValue::Kind::null:
            break;
    }
    // The null kind, and anything past the switch, binds SQL NULL.
    return sqlite3_bind_null(statement, index);
}

// The storage class is read per row, because SQLite lets one column hold different types in
// different rows.
SQLiteValue columnValue(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER:
            return SQLiteValue::integer(sqlite3_column_int64(statement, index));
        case SQLITE_FLOAT:
            return SQLiteValue::real(sqlite3_column_double(statement, index));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
            // The type is TEXT here, so a null pointer can only mean SQLite could not produce the
            // text; it is stored as a null value.
            if (!text) return SQLiteValue::null();
            // Up to the first NUL, as C text.
            const auto length =
                ::strnlen(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
            return SQLiteValue::text(text::sanitizedUTF8(std::string_view(text, length)));
        }
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(statement, index);
            const int length = sqlite3_column_bytes(statement, index);
            // SQLite returns a null pointer for a zero-length blob; it still becomes an empty
            // blob, not NULL.
            if (!bytes || length <= 0) return SQLiteValue::blob({});
            return SQLiteValue::blob(
                std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length)));
        }
        default:
            return SQLiteValue::null();
    }
}

}  // namespace

// The description shown to users stays generic, and SQLite's detail is kept apart in
// `sqliteMessage_`.
Error::Error(Kind kind, std::string sqliteMessage)
    : tolva::Error(genericDescription(kind)), kind_(kind), sqliteMessage_(std::move(sqliteMessage)) {}

void forEachRow(const std::filesystem::path& path, std::string_view sql,
                const std::vector<SQLiteValue>& parameters, const std::function<bool(SQLiteRow& row)>& visit) {
    sqlite3* rawConnection = nullptr;
    const int openResult = sqlite3_open_v2(path.c_str(), &rawConnection, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, so `fail` can still read its
    // error message.
    Connection connection(rawConnection);  // closed on every path, also after a failed open
    if (openResult != SQLITE_OK) fail(Error::Kind::openFailed, connection.get());

    // Only the first statement of the text is compiled; anything after it is ignored.
    const std::string statementText(sql);
    sqlite3_stmt* rawStatement = nullptr;
    const int prepareResult =
        sqlite3_prepare_v2(connection.get(), statementText.c_str(), -1, &rawStatement, nullptr);
    Statement statement(rawStatement);
    // Text that is empty or holds only comments prepares with SQLITE_OK but yields no statement;
    // that case is reported as prepareFailed too.
    if (prepareResult != SQLITE_OK || !statement) fail(Error::Kind::prepareFailed, connection.get());

    // Element i is bound to placeholder i+1, because SQLite's parameter indexes start at 1.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (bind(statement.get(), static_cast<int>(i + 1), parameters[i]) != SQLITE_OK) {
            // A bind error, such as more parameters than placeholders, is reported as
            // prepareFailed.
            fail(Error::Kind::prepareFailed, connection.get());
        }
    }

    // Column names are read once, on the first row, and reused; a query with no rows never reads
    // them.
    std::vector<std::string> names;
    int result;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const int count = sqlite3_column_count(statement.get());
        if (names.empty()) {
            for (int i = 0; i < count; ++i) {
                const char* name = sqlite3_column_name(statement.get(), i);
                names.emplace_back(name ? name : "");
            }
        }
        SQLiteRow row;
        for (int i = 0; i < count; ++i)
            row.columns.insert_or_assign(names[i], columnValue(statement.get(), i));
        // Stopping early returns at once; `statement` was declared after `connection`, so it is
        // finalized before the connection closes.
        if (!visit(row)) return;
    }
    // Any code other than ROW ends the loop. DONE is the normal end, and anything else, such as
    // SQLITE_BUSY, throws stepFailed after earlier rows have already been visited.
    if (result != SQLITE_DONE) fail(Error::Kind::stepFailed, connection.get());
}

std::vector<SQLiteRow> readRows(const std::filesystem::path& path, std::string_view sql,
                                const std::vector<SQLiteValue>& parameters) {
    std::vector<SQLiteRow> rows;
    // If `forEachRow` throws, the local vector is destroyed, so the caller gets no partial rows.
    forEachRow(path, sql, parameters, [&](SQLiteRow& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

}  // namespace SQLiteFileReader

}  // namespace tolva
