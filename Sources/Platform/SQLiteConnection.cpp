/*
 * Wraps one sqlite3 handle. The constructor derives the open target (a plain path, or a
 * percent-encoded file: URI) and the flags from Options. Failing calls end in fail(), which throws
 * DatabaseError with SQLite's message, the path and the SQL. prepare hands out a statement the
 * SQLiteStatement finalises, while prepareCached keeps one persistent statement per SQL text in
 * cache_ and lends it through an inUse flag; the destructor finalises the cached ones before
 * closing. The two static functions change process-wide SQLite configuration and take effect only
 * before connections open.
 */
#include "Platform/SQLiteConnection.h"

#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Platform/DatabaseError.h"
#include "Platform/Files.h"
#include "Platform/ReturnedMemory.h"

namespace tolva {

// The address of inUse is given to SQLiteStatement, so each entry lives behind a unique_ptr that
// never moves.
struct SQLiteConnection::CachedStatement {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
};

namespace {

int openFlags(const SQLiteConnection::Options& options) {
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (options.refuseLinks) flags |= SQLITE_OPEN_NOFOLLOW;
    if (options.immutable || options.inMemory) flags |= SQLITE_OPEN_URI;
    // Immutable implies read-only, and create is ignored for read-only connections.
    if (options.readOnly || options.immutable) return flags | SQLITE_OPEN_READONLY;
    flags |= SQLITE_OPEN_READWRITE;
    if (options.create) flags |= SQLITE_OPEN_CREATE;
    return flags;
}

// A `file:` URI for the path with the query: every byte of the path but letters, digits, "-._~"
// and "/" is percent-encoded, so no character of a path ("?", "#", "%", "&") can end the path,
// add a parameter or change one.
std::string fileURI(const std::string& path, std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~/", c) != nullptr;
        // strchr finds the terminating zero when c is 0, so the explicit check is what keeps a
        // zero byte encoded.
        if (plain && c != 0) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // The high nibble comes first: '#' (0x23) becomes "%23".
            uri += kHex[c >> 4];
            uri += kHex[c & 0xf];
        }
    }
    return uri + "?" + std::string(query);
}

std::string openTarget(const std::string& path, const SQLiteConnection::Options& options) {
    // inMemory is checked first, so it wins over immutable.
    if (options.inMemory) return fileURI(path, "mode=memory&cache=shared");
    if (options.immutable) return fileURI(path, "immutable=1");
    return path;
}

// Whether the header of the file says write-ahead-log mode (read and write format versions 2).
// A file that cannot be read, or is not a database, says no: opening it reports why.
bool inWriteAheadLogMode(const std::string& path) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes
    files::FileDescriptor fd = files::openRegularFile(path);
    // 20 bytes cover the 16-byte magic and bytes 18 and 19.
    std::array<unsigned char, 20> header{};
    if (!fd.valid() ||
        ::pread(fd.get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return false;
    // sizeof kMagic is 16, so its terminating zero is compared too.
    return std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 && header[18] == 2 && header[19] == 2;
}

}  // namespace

SQLiteConnection::Options SQLiteConnection::Options::forOtherToolsFile(
    const std::string& path, std::chrono::milliseconds busyTimeout) {
    Options options{.readOnly = true, .create = false, .busyTimeout = busyTimeout};
    // SQLite looks for the -wal file beside the file a link leads to, not beside the link.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    // If canonical fails, the -wal name is taken beside the path as given.
    const std::string log = (error ? path : resolved.string()) + "-wal";
    options.immutable = inWriteAheadLogMode(path) && !files::linkStatus(log).exists;
    return options;
}

SQLiteConnection::SQLiteConnection(std::string path, Options options)
    : path_(std::move(path)), options_(options) {
    int rc = sqlite3_open_v2(openTarget(path_, options_).c_str(), &db_, openFlags(options_), options_.vfs);
    if (rc != SQLITE_OK) {
        // A failed open can still set db_, which holds the detailed message and must be closed;
        // with no handle, only the code's generic text is available.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(rc, std::move(message), path_);
    }
    sqlite3_extended_result_codes(db_, 1);
    if (options_.busyTimeout) sqlite3_busy_timeout(db_, static_cast<int>(options_.busyTimeout->count()));
    // A database in memory shares one cache, opened for writing by its first connection: the flag
    // alone would not keep a read-only one from writing.
    if (options_.inMemory && options_.readOnly) execute("PRAGMA query_only = ON");
}

SQLiteConnection::~SQLiteConnection() {
    // Cached statements are finalised before the close; statements from prepare are owned by their
    // SQLiteStatement.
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
        // The length includes the terminating NUL, which std::string guarantees. PERSISTENT marks
        // the statement as long-lived.
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &cached->statement, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql);
        // A text of only whitespace or comments prepares with OK but gives no statement.
        if (!cached->statement)
            throw DatabaseError(SQLITE_MISUSE, "no SQL statement in the text", path_, sql);
        found = cache_.emplace(sql, std::move(cached)).first;
    }
    CachedStatement& cached = *found->second;
    // Two users would otherwise step and reset the same sqlite3_stmt between them.
    if (cached.inUse) throw std::logic_error("statement already in use: " + sql);
    cached.inUse = true;
    // The statement only borrows the cached handle; through the flag's pointer it marks the entry
    // free again.
    return SQLiteStatement(*this, cached.statement, &cached.inUse);
}

SQLiteStatement SQLiteConnection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // A string_view need not end in NUL, so the exact length is passed.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(rc, sql);
    }
    if (!statement)
        throw DatabaseError(SQLITE_MISUSE, "no SQL statement in the text", path_, std::string(sql));
    // With a null flag pointer, the SQLiteStatement owns the handle.
    return SQLiteStatement(*this, statement, nullptr);
}

void SQLiteConnection::execute(std::string_view sql) { prepare(sql).execute(); }

std::optional<std::string> SQLiteConnection::queryText(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement.step() || statement.isNull(0)) return std::nullopt;
    return statement.string(0);
}

std::int64_t SQLiteConnection::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t SQLiteConnection::changes() const { return sqlite3_changes64(db_); }

bool SQLiteConnection::inTransaction() const { return !sqlite3_get_autocommit(db_); }

void SQLiteConnection::leaveWriteAheadLogAtClose() {
    // This setting belongs to this connection only, so it matters only if this one closes last.
    const int rc = sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

std::string SQLiteConnection::readValueBytes(const char* table, const char* column, std::int64_t rowid) {
    sqlite3_blob* blob = nullptr;
    // Flags 0 open the blob read-only in the "main" database.
    int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob);
    std::string bytes;
    if (rc == SQLITE_OK) {
        bytes.resize(static_cast<std::size_t>(sqlite3_blob_bytes(blob)));
        rc = sqlite3_blob_read(blob, bytes.data(), static_cast<int>(bytes.size()), 0);
    }
    // Closing a null blob does nothing. The rc of the open or the read is the one reported.
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) fail(rc);
    return bytes;
}

void SQLiteConnection::rollBackQuietly() noexcept {
    // ROLLBACK's result is ignored so that this stays noexcept.
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SQLiteConnection::turnOffMemoryStatistics() {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

namespace {

// Holds the allocator routines found before the hook was installed; freeReturningPages hands each
// block on to their xFree.
sqlite3_mem_methods systemMemory{};

void freeReturningPages(void* block) {
    // xSize gives the block's size; returnPages leaves alone anything under kReturnedFrom.
    if (block) returnedMemory::returnPages(block, static_cast<std::size_t>(systemMemory.xSize(block)));
    systemMemory.xFree(block);
}

}  // namespace

bool SQLiteConnection::returnLargeFreedBlocks() {
    sqlite3_mem_methods methods{};
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &methods) != SQLITE_OK) return false;
    // A second call must not copy the hook into systemMemory, or freeReturningPages would then
    // call itself.
    if (methods.xFree == &freeReturningPages) return true;
    systemMemory = methods;
    methods.xFree = &freeReturningPages;
    // xMalloc, xRealloc and the others stay as they were fetched; only xFree changes.
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

}  // namespace tolva
