/*
 * Wraps the SQLite C API in a connection with a per-SQL statement cache, RAII statements and
 * transactions, and helpers for JSON array parameters. Connection::prepare compiles each distinct
 * SQL text once and keeps it in cache_. A Statement borrows that cached entry, marks it in use,
 * and resets it and clears its bindings on destruction so the next borrower starts fresh. Errors
 * from any step are turned into DatabaseError through Connection::fail. A Transaction begins in
 * its constructor and rolls back in its destructor unless commit() succeeded.
 */
#include "Persistence/SQLiteConnection.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Persistence/TolvaDatabase.h"

namespace tolva::sqlite {

struct Statement::Cached {
    sqlite3_stmt* stmt = nullptr;
    std::string sql;
    bool inUse = false;
    std::vector<std::string> columnNames;  // filled on first lookup by name
};

// An empty optional binds as SQL NULL rather than as an empty value.
Value optionalText(const std::optional<std::string>& text) {
    if (text) return *text;
    return nullptr;
}

Value optionalReal(const std::optional<double>& number) {
    if (number) return *number;
    return nullptr;
}

// --- Statement ---

Statement::Statement(Connection& connection, Cached& cached) : connection_(&connection), cached_(&cached) {
    // Two live Statements on the same SQL text would share one sqlite3_stmt. A nested prepare of a
    // statement still in use therefore throws instead of corrupting the outer one.
    if (cached.inUse) throw std::logic_error("statement already in use: " + cached.sql);
    cached.inUse = true;
}

Statement::Statement(Statement&& other) noexcept : connection_(other.connection_), cached_(other.cached_) {
    // Only the moved-to Statement resets and releases the cached entry.
    other.cached_ = nullptr;
}

Statement::~Statement() {
    if (!cached_) return;
    sqlite3_reset(cached_->stmt);
    sqlite3_clear_bindings(cached_->stmt);
    cached_->inUse = false;
}

void Statement::fail(int resultCode) const { connection_->fail(resultCode, cached_->sql); }

Statement& Statement::bind(int index, const Value& value) {
    sqlite3_stmt* stmt = cached_->stmt;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        rc = sqlite3_bind_int64(stmt, index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        rc = sqlite3_bind_double(stmt, index, *d);
    } else {
        const auto& s = std::get<std::string>(value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value may die right after the bind.
        rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindAll(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

Statement& Statement::bindTextView(int index, std::string_view text) {
    // SQLite binds a null pointer as NULL; an empty text stays a text.
    const char* bytes = text.data() ? text.data() : "";
    int rc = sqlite3_bind_text64(cached_->stmt, index, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindInteger(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(cached_->stmt, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindReal(int index, double value) {
    int rc = sqlite3_bind_double(cached_->stmt, index, value);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

Statement& Statement::bindNull(int index) {
    int rc = sqlite3_bind_null(cached_->stmt, index);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

bool Statement::executeUnlessKeyTaken() {
    for (;;) {
        int rc = sqlite3_step(cached_->stmt);
        // Rows are skipped so that statements returning rows still run to completion.
        if (rc == SQLITE_ROW) continue;
        if (rc == SQLITE_DONE) return true;
        int extended = sqlite3_extended_errcode(connection_->handle());
        // Only primary-key and unique violations count as a taken key; any other error, including
        // other constraints, still throws.
        if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
            // The reset clears the failed step, so the statement can be reused after returning
            // false.
            sqlite3_reset(cached_->stmt);
            return false;
        }
        fail(rc);
    }
}

bool Statement::step() {
    int rc = sqlite3_step(cached_->stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // fail() always throws, so control never falls off the end.
    fail(rc);
}

void Statement::execute() {
    while (step()) {
    }
}

int Statement::columnIndex(std::string_view name) const {
    auto& names = cached_->columnNames;
    if (names.empty()) {
        int count = sqlite3_column_count(cached_->stmt);
        // Column names are cached on the shared entry on first lookup. Lookups are exact and
        // case-sensitive, and return -1 when no column matches.
        for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(cached_->stmt, i));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return -1;
}

int Statement::columnType(int index) const { return sqlite3_column_type(cached_->stmt, index); }

bool Statement::isNull(int index) const { return columnType(index) == SQLITE_NULL; }

std::string Statement::text(int index) const {
    // sqlite3_column_text must come before sqlite3_column_bytes so that the size is that of the
    // text form. A NULL column yields an empty string.
    const auto* bytes = sqlite3_column_text(cached_->stmt, index);
    int size = sqlite3_column_bytes(cached_->stmt, index);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::string_view Statement::textView(int index) const {
    const auto* bytes = sqlite3_column_text(cached_->stmt, index);
    int size = sqlite3_column_bytes(cached_->stmt, index);
    if (!bytes) return {};
    // The view points into SQLite's buffer and is valid only until the next step, reset or type
    // conversion on this column.
    return std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::int64_t Statement::integer(int index) const { return sqlite3_column_int64(cached_->stmt, index); }

double Statement::real(int index) const { return sqlite3_column_double(cached_->stmt, index); }

const std::string& Statement::sql() const { return cached_->sql; }

// --- Connection ---

Connection::Connection(const std::string& path, std::chrono::milliseconds busyTimeout) {
    // NOMUTEX leaves locking to the caller, so the connection must not be used from two threads at
    // once. EXRESCODE makes results carry extended codes.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still allocate a handle, which carries the better message and must be
        // closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(rc, message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to busyTimeout for another connection's lock before SQLITE_BUSY.
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
}

Connection::~Connection() {
    // Cached statements are finalized before the close, or close_v2 would keep the database open
    // as a zombie.
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached->stmt);
    sqlite3_close_v2(db_);
}

void Connection::fail(int resultCode, const std::string& sql) const {
    int extended = sqlite3_extended_errcode(db_);
    // The connection's last error can lag behind a code returned directly (e.g. from bind).
    if ((extended & 0xff) != (resultCode & 0xff)) extended = resultCode;
    throw DatabaseError(extended, sqlite3_errmsg(db_), sql);
}

Statement Connection::prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        auto cached = std::make_unique<Statement::Cached>();
        cached->sql = sql;
        // The length includes the NUL terminator, which lets SQLite skip copying the text.
        // PERSISTENT tells SQLite the statement will be kept and reused.
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &cached->stmt, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql);
        found = cache_.emplace(sql, std::move(cached)).first;
    }
    return Statement(*this, *found->second);
}

void Connection::execute(const std::string& sql) { prepare(sql).execute(); }

std::string Connection::readValueBytes(const char* table, const char* column, std::int64_t rowid) {
    sqlite3_blob* blob = nullptr;
    // The flag 0 opens the value read-only. The whole value is read at offset 0.
    int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob);
    std::string bytes;
    if (rc == SQLITE_OK) {
        bytes.resize(static_cast<std::size_t>(sqlite3_blob_bytes(blob)));
        rc = sqlite3_blob_read(blob, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    // This runs on failure too; closing a null handle is harmless.
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) fail(rc);
    return bytes;
}

std::optional<std::string> Connection::queryText(const std::string& sql) {
    auto statement = prepare(sql);
    // Only the first row's first column is read. No row or a NULL value gives nullopt.
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return statement.text(0);
}

std::int64_t Connection::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

// --- Transaction ---

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
    // IMMEDIATE takes the write lock at the start, so any busy wait happens here rather than at a
    // later write inside the transaction.
    connection_.execute(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    if (!open_) return;
    // A failed statement may already have ended the transaction; then there is nothing to undo.
    if (!sqlite3_get_autocommit(connection_.handle())) {
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    connection_.execute("COMMIT");
    // If COMMIT throws, open_ stays true and the destructor rolls back.
    open_ = false;
}

}  // namespace tolva::sqlite

namespace tolva::sqlite {

std::string jsonTextArray(const std::vector<std::string>& texts) {
    // Builds a JSON array of strings; an empty vector gives "[]".
    static constexpr char hex[] = "0123456789abcdef";
    std::string json = "[";
    for (const auto& text : texts) {
        if (json.size() > 1) json += ',';
        json += '"';
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                json += '\\';
                json += static_cast<char>(c);
            } else if (c < 0x20) {
                json += "\\u00";
                json += hex[c >> 4];
                json += hex[c & 0xf];
            } else {
                json += static_cast<char>(c);
            }
        }
        json += '"';
    }
    json += ']';
    return json;
}

std::string inJsonArray(std::string_view column) {
    // Pairs with jsonTextArray. A whole list binds to one parameter, and json_each expands it, so
    // inJsonArray("id") becomes "id IN (SELECT value FROM json_each(?))".
    return std::string(column) + " IN (SELECT value FROM json_each(?))";
}

}  // namespace tolva::sqlite
