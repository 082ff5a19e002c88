/*
 * Wraps SQLite for writing one fresh database: the constructor deletes any old file, opens a new
 * one, applies the schema and begins a transaction; Insert prepares a statement once and binds,
 * steps and resets it on each call; close commits, closes the handle, sets the file's modification
 * time and returns its size. Any SQLite failure is turned into a std::runtime_error carrying
 * SQLite's message by check.
 */
#include "DatabaseFile.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "OutputFile.h"

namespace tolva::bench {
namespace {

// SQLITE_DONE and SQLITE_ROW count as success too, since sqlite3_step reports completion with
// them.
void check(sqlite3* database, int result, std::string_view doing) {
    if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW) return;
    throw std::runtime_error(std::string(doing) + ": " + sqlite3_errmsg(database));
}

}  // namespace

DatabaseFile::Insert::Insert(sqlite3* database, std::string_view sql) : database_(database) {
    check(database,
          sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr),
          "prepare");
}

DatabaseFile::Insert::~Insert() { sqlite3_finalize(statement_); }

// Binds values to parameters 1, 2, … in list order, since SQLite numbers parameters from 1; text
// is bound SQLITE_STATIC, so SQLite does not copy it and the viewed text must stay valid until the
// step below.
void DatabaseFile::Insert::operator()(std::initializer_list<SqlValue> values) {
    int index = 1;
    for (const auto& value : values) {
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            result = sqlite3_bind_int64(statement_, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement_, index, *real);
        } else if (const auto* text = std::get_if<std::string_view>(&value)) {
            // An empty view may have no data pointer, which SQLite would store as NULL.
            const char* data = text->data() != nullptr ? text->data() : "";
            result =
                sqlite3_bind_text(statement_, index, data, static_cast<int>(text->size()), SQLITE_STATIC);
        } else {
            result = sqlite3_bind_null(statement_, index);
        }
        check(database_, result, "bind");
        ++index;
    }
    // Resetting and clearing bindings after the step lets the statement run again with no value
    // left over from this call.
    check(database_, sqlite3_step(statement_), "insert");
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// Deleting the old file first means every run starts from an empty database with only this schema.
DatabaseFile::DatabaseFile(const std::filesystem::path& path, std::string_view schema, bool writeAheadLog)
    : path_(path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    // sqlite3_open can hand back a handle even when it fails, so it is closed before throwing.
    if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(database_);
        sqlite3_close(database_);
        throw std::runtime_error("cannot create " + path.string() + ": " + message);
    }
    if (writeAheadLog) exec("PRAGMA journal_mode=WAL");
    // The schema is copied into a std::string so exec gets a NUL-terminated string; sqlite3_exec
    // runs every statement in it.
    exec(std::string(schema).c_str());
    // Every insert until commit or close goes into this one transaction.
    exec("BEGIN");
}

DatabaseFile::~DatabaseFile() { sqlite3_close(database_); }

void DatabaseFile::exec(const char* sql) {
    check(database_, sqlite3_exec(database_, sql, nullptr, nullptr, nullptr), "exec");
}

void DatabaseFile::commit() {
    exec("COMMIT");
    exec("BEGIN");
}

std::uint64_t DatabaseFile::close(std::int64_t modifiedMillis) {
    exec("COMMIT");
    // sqlite3_close fails while any prepared statement is still unfinalized, which check turns
    // into an exception.
    check(database_, sqlite3_close(database_), "close");
    // Clearing the handle makes the destructor's sqlite3_close a no-op on the closed database.
    database_ = nullptr;
    // The time is set after the close, so no later database write changes it.
    OutputFile::setModificationTime(path_, modifiedMillis);
    return std::filesystem::file_size(path_);
}

}  // namespace tolva::bench
