#include "Platform/SQLiteTransaction.h"

namespace tolva {

SQLiteTransaction::SQLiteTransaction(SQLiteConnection& connection, Kind kind) : connection_(connection) {
    connection_.prepareCached(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED").execute();
}

SQLiteTransaction::~SQLiteTransaction() {
    // A failed statement may already have ended the transaction; then there is nothing to undo.
    if (open_) connection_.rollBackQuietly();
}

void SQLiteTransaction::commit() {
    connection_.prepareCached("COMMIT").execute();
    open_ = false;
}

}  // namespace tolva
