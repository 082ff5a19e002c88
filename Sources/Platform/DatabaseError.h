#pragma once
// The failure of an SQLite call, whichever database it was: the library or another tool's file.
#include <string>

#include "Platform/Error.h"

namespace tolva {

// An SQLite failure with SQLite's own message and the file it happened on. Description:
// "SQLite error <code> in “<path>”: <message>" (without " in “<path>”" when the path is not known),
// followed by " - while executing `<statement>`" when a statement failed. Statements never hold
// bound values, so the text holds no stored content.
class DatabaseError : public Error {
public:
    DatabaseError(int extendedResultCode, std::string message, std::string path = {},
                  std::string statement = {});

    // SQLite's extended result code, e.g. 517 (SQLITE_BUSY_SNAPSHOT).
    int extendedResultCode() const { return extendedResultCode_; }
    // The primary result code: the low 8 bits of the extended one, e.g. 5 (SQLITE_BUSY).
    int resultCode() const { return extendedResultCode_ & 0xff; }
    // True for SQLITE_BUSY and its extended forms (not for SQLITE_LOCKED).
    bool isBusy() const;
    // True for SQLITE_READONLY and its extended forms: a write to a file this process cannot write.
    bool isReadOnly() const;

    // SQLite's own message, e.g. "file is not a database".
    const std::string& message() const { return message_; }
    // The database file's path as it was opened; empty when not known.
    const std::string& path() const { return path_; }
    // The statement that failed; empty when the failure was not a statement's.
    const std::string& statement() const { return statement_; }

private:
    int extendedResultCode_;
    std::string message_;
    std::string path_;
    std::string statement_;
};

}  // namespace tolva
