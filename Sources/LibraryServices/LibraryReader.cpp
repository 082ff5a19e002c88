/*
 * Wraps one SQLite connection opened read-only. The constructor opens the file and sets a busy
 * timeout. prepare compiles SQL into a Statement that owns its sqlite3_stmt and finalises it when
 * it goes away; bind and step turn every SQLite failure into a DatabaseError that carries the
 * extended code, message, file name and SQL. ReadTransaction wraps a group of reads in BEGIN and
 * ROLLBACK, and jsonArray builds the text bound to one json_each parameter.
 */
#include "LibraryServices/LibraryReader.h"

#include <sqlite3.h>

#include <cmath>

#include "Persistence/TolvaDatabase.h"
#include "Platform/Numbers.h"

namespace tolva {
namespace {

// Ten seconds: a locked file is retried for this long before a statement fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMilliseconds = 10000;

// SQLite keeps memory statistics behind one process-wide mutex that every allocation takes, which
// serialises the connections that read one large table in parts. Nothing in the system reads
// those statistics, so they are turned off before SQLite starts (a later call would be refused,
// which only costs speed).
const bool kMemoryStatisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

// With a connection the error takes its extended code, message and main file name. Without one, it
// takes only the result code and SQLite's generic text for it. A null message reads as "unknown
// error".
[[noreturn]] void throwError(sqlite3* db, int resultCode, std::string_view sql) {
    int extended = db ? sqlite3_extended_errcode(db) : resultCode;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(resultCode);
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    throw DatabaseError(extended, message ? message : "unknown error", file ? file : "", std::string(sql));
}

}  // namespace

// --- Statement ---

LibraryReader::Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), statement_(other.statement_) {
    // The moved-from statement gives up its handle, so its destructor finalises null, which SQLite
    // ignores.
    other.statement_ = nullptr;
}

LibraryReader::Statement::~Statement() { sqlite3_finalize(statement_); }

void LibraryReader::Statement::fail(int resultCode) const {
    const char* sql = sqlite3_sql(statement_);
    throwError(db_, resultCode, sql ? sql : "");
}

LibraryReader::Statement& LibraryReader::Statement::bind(int position, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call or end
    // in a terminator. Each bind returns the statement so calls can be chained.
    int rc =
        sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

LibraryReader::Statement& LibraryReader::Statement::bind(int position, double number) {
    int rc = sqlite3_bind_double(statement_, position, number);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

LibraryReader::Statement& LibraryReader::Statement::bind(int position, std::int64_t number) {
    int rc = sqlite3_bind_int64(statement_, position, number);
    if (rc != SQLITE_OK) fail(rc);
    return *this;
}

bool LibraryReader::Statement::step() {
    // Any result other than a row or done throws, including SQLITE_BUSY after the timeout. fail
    // never returns, so no value follows it.
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

bool LibraryReader::Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view LibraryReader::Statement::text(int column) const {
    // The text is fetched before its byte count, so the count is of the converted text. A NULL
    // column gives a null pointer and so an empty view.
    const unsigned char* bytes = sqlite3_column_text(statement_, column);
    if (!bytes) return {};
    return {reinterpret_cast<const char*>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::string> LibraryReader::Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return string(column);
}

std::int64_t LibraryReader::Statement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double LibraryReader::Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<double> LibraryReader::Statement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<Date> LibraryReader::Statement::optionalDate(int column) const {
    std::optional<double> seconds;
    // Only float, integer and text columns can hold a date; NULL and blob fall to the default and
    // give none. An integer 86400 becomes 86400.0 seconds.
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_FLOAT:
            seconds = sqlite3_column_double(statement_, column);
            break;
        case SQLITE_INTEGER:
            seconds = static_cast<double>(sqlite3_column_int64(statement_, column));
            break;
        case SQLITE_TEXT:
            seconds = numbers::parseDouble(text(column));
            break;
        default:
            break;
    }
    // A date that overflowed ("1e400") or is no number at all is no date.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return seconds;
}

// --- ReadTransaction ---

LibraryReader::ReadTransaction::ReadTransaction(LibraryReader& reader) : reader_(reader) {
    // A plain BEGIN is deferred: the snapshot is taken at the first read, and every later read of
    // the transaction sees it.
    reader_.execute("BEGIN");
}

LibraryReader::ReadTransaction::~ReadTransaction() {
    // The result is ignored because a destructor must not throw; nothing was written, so the
    // rollback only ends the read.
    sqlite3_exec(reader_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// --- LibraryReader ---

LibraryReader::LibraryReader(const std::filesystem::path& file) : path_(file) {
    // NOMUTEX drops the connection's own locking, which is why only one caller may use the reader
    // at a time.
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can return a handle even when the open fails. It is kept only long enough to read
        // its message, then closed while the error propagates; the destructor never runs for a
        // throwing constructor.
        sqlite3* db = db_;
        db_ = nullptr;
        try {
            throwError(db, rc, "open");
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
}

// sqlite3_close_v2 accepts null and defers the close until every statement of the connection is
// finalised.
LibraryReader::~LibraryReader() { sqlite3_close_v2(db_); }

LibraryReader::Statement LibraryReader::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The exact length is passed, so the view need not be terminated; anything after the first
    // statement is ignored.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throwError(db_, rc, sql);
    }
    // The statement keeps the raw connection, so it must be gone before the reader is.
    return Statement(db_, statement);
}

void LibraryReader::execute(std::string_view sql) {
    Statement statement = prepare(sql);
    while (statement.step()) {
    }
}

std::string LibraryReader::jsonArray(const std::vector<std::string_view>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        out += '"';
        for (unsigned char c : texts[i]) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

std::string LibraryReader::jsonArray(const std::vector<std::int64_t>& numbers) {
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(numbers[i]);
    }
    out += ']';
    return out;
}

}  // namespace tolva
