/*
 * Wraps one prepared sqlite3_stmt: binding arguments, stepping through rows and reading the
 * current row, with every SQLite failure raised through the owning connection. Binders and
 * checked() return the statement itself, so calls chain. Any result code other than SQLITE_OK goes
 * to fail(), which never returns. Row reads are meaningful only after step() has returned true,
 * and only until the next step. Destruction depends on leased_: an owned statement is finalised,
 * while a borrowed one is reset, stripped of its bindings and handed back by clearing the flag it
 * points to.
 */
#include "Platform/SQLiteStatement.h"

#include <sqlite3.h>

#include <cstring>

#include "Platform/SQLiteConnection.h"

namespace tolva {

SQLiteStatement::SQLiteStatement(SQLiteConnection& connection, sqlite3_stmt* statement, bool* leased)
    : connection_(&connection), statement_(statement), leased_(leased) {}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : connection_(other.connection_), statement_(other.statement_), leased_(other.leased_) {
    // Only statement_ is cleared. The moved-from destructor then returns at its first check, so
    // only the new owner finalises or releases the statement.
    other.statement_ = nullptr;
}

SQLiteStatement::~SQLiteStatement() {
    if (!statement_) return;
    if (!leased_) {
        sqlite3_finalize(statement_);
        return;
    }
    // Resetting and clearing the bindings before releasing the flag means whoever borrows the
    // entry next starts with no open cursor and no old arguments.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    *leased_ = false;
}

// Hands the result code and the statement's text to the connection, which builds and throws the
// error. Because it is declared [[noreturn]], callers need no value after it.
void SQLiteStatement::fail(int resultCode) const { connection_->fail(resultCode, sql()); }

// Returns the statement for chaining, as in bind(1, a).bind(2, b). Any result other than SQLITE_OK
// throws.
SQLiteStatement& SQLiteStatement::checked(int resultCode) {
    if (resultCode != SQLITE_OK) fail(resultCode);
    return *this;
}

SQLiteStatement& SQLiteStatement::bind(int position, std::string_view text) {
    // SQLite binds a null pointer as NULL; an empty text stays a text.
    const char* bytes = text.data() ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the text may end right
    // after the call.
    return checked(
        sqlite3_bind_text64(statement_, position, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

SQLiteStatement& SQLiteStatement::bind(int position, std::int64_t number) {
    return checked(sqlite3_bind_int64(statement_, position, number));
}

SQLiteStatement& SQLiteStatement::bind(int position, double number) {
    return checked(sqlite3_bind_double(statement_, position, number));
}

SQLiteStatement& SQLiteStatement::bind(int position, const SQLiteValue& value) {
    // Read once for both the text and blob cases. For other kinds it is the empty default.
    const std::string& bytes = value.bytesPayload();
    switch (value.kind()) {
        case SQLiteValue::Kind::integer:
            return bind(position, value.integerPayload());
        case SQLiteValue::Kind::real:
            return bind(position, value.realPayload());
        case SQLiteValue::Kind::text:
            return bind(position, std::string_view(bytes));
        case SQLiteValue::Kind::blob:
            return checked(
                sqlite3_bind_blob64(statement_, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
        case SQLiteValue::Kind::null:
            break;
    }
    // Reached for Kind::null and for any value outside the listed kinds.
    return bindNull(position);
}

SQLiteStatement& SQLiteStatement::bindNull(int position) {
    return checked(sqlite3_bind_null(statement_, position));
}

SQLiteStatement& SQLiteStatement::bindAll(const std::vector<SQLiteValue>& values) {
    // Index i binds to position i + 1, so three values go to positions 1, 2 and 3. An empty vector
    // binds nothing. A failing bind throws with the earlier positions already bound.
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

SQLiteStatement& SQLiteStatement::bindTextView(int position, std::string_view text) {
    const char* bytes = text.data() ? text.data() : "";
    // SQLITE_STATIC keeps only the pointer, so nothing is copied and the caller's bytes must
    // outlive the binding.
    return checked(sqlite3_bind_text64(statement_, position, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

SQLiteStatement& SQLiteStatement::bindTextView(int position, const std::string& text) {
    constexpr std::size_t kLengthLimit = 0x7fffffff;  // the largest length sqlite3_bind_text takes
    // A length of -1 makes SQLite stop at the first NUL, so a text with a NUL inside would be cut
    // short. Such texts, and texts too long for an int length, take the view path with an explicit
    // length.
    if (text.size() >= kLengthLimit || std::memchr(text.data(), '\0', text.size()))
        return bindTextView(position, std::string_view(text));
    return checked(sqlite3_bind_text(statement_, position, text.c_str(), -1, SQLITE_STATIC));
}

SQLiteStatement& SQLiteStatement::bindBlobView(int position, std::string_view bytes) {
    // A blob has no terminator, so a null data pointer is swapped for a valid empty one and the
    // length alone decides the content.
    return checked(sqlite3_bind_blob64(statement_, position, bytes.data() ? bytes.data() : "", bytes.size(),
                                       SQLITE_STATIC));
}

bool SQLiteStatement::step() {
    // Any code other than SQLITE_ROW or SQLITE_DONE throws through fail(), which never returns;
    // this includes busy and constraint failures.
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

void SQLiteStatement::execute() {
    // Each row is stepped over and dropped. The loop ends on SQLITE_DONE or by a throw.
    while (step()) {
    }
}

bool SQLiteStatement::executeUnlessKeyTaken() {
    for (;;) {
        // Steps directly instead of through step(), so the extended code can be checked before
        // anything throws.
        int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) continue;
        if (rc == SQLITE_DONE) return true;
        // The extended code tells a key conflict apart from other constraint failures such as NOT
        // NULL or CHECK, which still throw.
        int extended = sqlite3_extended_errcode(sqlite3_db_handle(statement_));
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
            // The reset leaves the statement ready to run again, for example after new bindings.
            sqlite3_reset(statement_);
            return false;
        }
        fail(rc);
    }
}

int SQLiteStatement::columnCount() const { return sqlite3_column_count(statement_); }

std::string SQLiteStatement::columnName(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name ? name : "";
}

int SQLiteStatement::columnIndex(std::string_view name) const {
    // A linear scan in result order with an exact, case-sensitive comparison. When names repeat,
    // the first match wins.
    int count = columnCount();
    for (int i = 0; i < count; ++i) {
        const char* columnName = sqlite3_column_name(statement_, i);
        if (columnName && name == columnName) return i;
    }
    return -1;
}

SQLiteValue::Kind SQLiteStatement::columnKind(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER:
            return SQLiteValue::Kind::integer;
        case SQLITE_FLOAT:
            return SQLiteValue::Kind::real;
        case SQLITE_TEXT:
            return SQLiteValue::Kind::text;
        case SQLITE_BLOB:
            return SQLiteValue::Kind::blob;
        default:
            // Covers SQLITE_NULL.
            return SQLiteValue::Kind::null;
    }
}

bool SQLiteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view SQLiteStatement::text(int column) const {
    // The text pointer is fetched before the length, so the length is that of the converted text
    // form. A null pointer, from NULL or a failed allocation, gives an empty view.
    const unsigned char* bytes = sqlite3_column_text(statement_, column);
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::string> SQLiteStatement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    // string() copies, so unlike text() the result outlives the next step.
    return string(column);
}

std::int64_t SQLiteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double SQLiteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<double> SQLiteStatement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

SQLiteValue SQLiteStatement::value(int column) const {
    switch (columnKind(column)) {
        case SQLiteValue::Kind::integer:
            return SQLiteValue::integer(integer(column));
        case SQLiteValue::Kind::real:
            return SQLiteValue::real(real(column));
        case SQLiteValue::Kind::text:
            if (!sqlite3_column_text(statement_, column)) return SQLiteValue::null();  // out of memory
            return SQLiteValue::text(string(column));
        case SQLiteValue::Kind::blob: {
            // The pointer is read before the length, as for text. A zero-length blob may come back
            // as a null pointer, so both cases give an empty blob.
            const void* bytes = sqlite3_column_blob(statement_, column);
            const int length = sqlite3_column_bytes(statement_, column);
            if (!bytes || length <= 0) return SQLiteValue::blob({});
            return SQLiteValue::blob(
                std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length)));
        }
        case SQLiteValue::Kind::null:
            break;
    }
    return SQLiteValue::null();
}

std::string_view SQLiteStatement::sql() const {
    const char* text = sqlite3_sql(statement_);
    // A null from sqlite3_sql becomes an empty view.
    return text ? std::string_view(text) : std::string_view();
}

std::string inBoundArray(std::string_view column) {
    // The column text is pasted in unquoted: "id" gives "id IN (SELECT value FROM json_each(?))".
    // The placeholder takes one textArray or integerArray value.
    return std::string(column) + " IN (SELECT value FROM json_each(?))";
}

}  // namespace tolva
