#include "Platform/SQLiteConnection.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Platform/DatabaseError.h"

namespace tolva {

struct SQLiteConnection::CachedStatement {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
};

namespace {

int openFlags(const SQLiteConnection::Options& options) {
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (options.readOnly) return flags | SQLITE_OPEN_READONLY;
    flags |= SQLITE_OPEN_READWRITE;
    if (options.create) flags |= SQLITE_OPEN_CREATE;
    return flags;
}

}  // namespace

SQLiteConnection::SQLiteConnection(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, openFlags(options_), nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(rc, std::move(message), path_);
    }
    sqlite3_extended_result_codes(db_, 1);
    if (options_.busyTimeout) sqlite3_busy_timeout(db_, static_cast<int>(options_.busyTimeout->count()));
}

SQLiteConnection::~SQLiteConnection() {
    for (auto& [sql, cached] : cache_) sqlite3_finalize(cached->statement);
    sqlite3_close_v2(db_);
}

void SQLiteConnection::fail(int resultCode, std::string_view sql) const {
    int extended = sqlite3_extended_errcode(db_);
    // The connection's last error can lag behind a code returned directly (e.g. from bind).
    if ((extended & 0xff) != (resultCode & 0xff)) extended = resultCode;
    throw DatabaseError(extended, sqlite3_errmsg(db_), path_, std::string(sql));
}

SQLiteStatement SQLiteConnection::prepareCached(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        auto cached = std::make_unique<CachedStatement>();
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &cached->statement, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql);
        if (!cached->statement)
            throw DatabaseError(SQLITE_MISUSE, "no SQL statement in the text", path_, sql);
        found = cache_.emplace(sql, std::move(cached)).first;
    }
    CachedStatement& cached = *found->second;
    if (cached.inUse) throw std::logic_error("statement already in use: " + sql);
    cached.inUse = true;
    return SQLiteStatement(*this, cached.statement, &cached.inUse);
}

SQLiteStatement SQLiteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(rc, sql);
    }
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, "no SQL statement in the text", path_, std::string(sql));
    return SQLiteStatement(*this, statement, nullptr);
}

void SQLiteConnection::execute(std::string_view sql) { prepare(sql).execute(); }

std::optional<std::string> SQLiteConnection::queryText(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return statement.string(0);
}

std::int64_t SQLiteConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

bool SQLiteConnection::inTransaction() const { return !sqlite3_get_autocommit(db_); }

std::string SQLiteConnection::readValueBytes(const char* table, const char* column, std::int64_t rowid) {
    sqlite3_blob* blob = nullptr;
    int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob);
    std::string bytes;
    if (rc == SQLITE_OK) {
        bytes.resize(static_cast<std::size_t>(sqlite3_blob_bytes(blob)));
        rc = sqlite3_blob_read(blob, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) fail(rc);
    return bytes;
}

void SQLiteConnection::rollBackQuietly() noexcept {
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SQLiteConnection::turnOffMemoryStatistics() {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

}  // namespace tolva
