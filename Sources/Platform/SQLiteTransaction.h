#pragma once
// A transaction on one connection, rolled back when it goes away without commit().
#include "Platform/SQLiteConnection.h"

namespace tolva {

class SQLiteTransaction {
public:
    // write: BEGIN IMMEDIATE, which takes the write lock at once (waiting up to the busy timeout),
    // so a transaction that reads before it writes never fails busy half-way. read: BEGIN
    // DEFERRED, whose snapshot starts with its first read; every read after sees that snapshot.
    enum class Kind { read, write };

    SQLiteTransaction(SQLiteConnection& connection, Kind kind);
    ~SQLiteTransaction();
    SQLiteTransaction(const SQLiteTransaction&) = delete;
    SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;

    void commit();

private:
    SQLiteConnection& connection_;
    bool open_ = true;
};

}  // namespace tolva
