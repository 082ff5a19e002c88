/*
 * Builds a DatabaseError's description from SQLite's code, message, path and statement, and sorts
 * failures by their primary result code. The path and statement parts of the text appear only when
 * they are non-empty.
 */
#include "Platform/DatabaseError.h"

#include <sqlite3.h>

namespace tolva {
namespace {

std::string databaseErrorText(int extendedResultCode, const std::string& message, const std::string& path,
                              const std::string& statement) {
    // Example: code 517, path "/a.db", message "database is locked" and no statement give "SQLite
    // error 517 in “/a.db”: database is locked".
    std::string text = "SQLite error " + std::to_string(extendedResultCode);
    if (!path.empty()) text += " in \u201c" + path + "\u201d";
    text += ": " + message;
    if (!statement.empty()) text += " - while executing `" + statement + "`";
    return text;
}

}  // namespace

// The base Error is built first, so databaseErrorText reads the parameters before the member
// initializers move them out.
DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::string path,
                             std::string statement)
    : Error(databaseErrorText(extendedResultCode, message, path, statement)),
      extendedResultCode_(extendedResultCode),
      message_(std::move(message)),
      path_(std::move(path)),
      statement_(std::move(statement)) {}

// Comparing the masked code makes extended forms count. For example, 517 & 0xff is 5, which is
// SQLITE_BUSY.
bool DatabaseError::isBusy() const { return resultCode() == SQLITE_BUSY; }

bool DatabaseError::isReadOnly() const { return resultCode() == SQLITE_READONLY; }

}  // namespace tolva
