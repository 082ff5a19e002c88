#pragma once
// The library's schema as named migrations, applied in order, each in a write transaction of its
// own that also records its identifier; and the setup every connection gets. Internal to
// Persistence.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "Platform/SQLiteConnection.h"

namespace tolva::LibrarySchema {

struct Migration {
    std::string identifier;
    std::vector<std::string> statements;
};

// The bookkeeping table: one row per applied migration identifier.
inline constexpr const char* kMigrationsTable = "tolva_migrations";

// "v1_schema", "v2_analytics", then the lookup indexes and rowid-keyed full-text rows that keep
// replacing one conversation independent of the library's size, the message full-text table
// reading its text from the messages, and the compression dictionaries.
const std::vector<Migration>& migrations();

// The triggers that renew a conversation's revision (the v6 migration). Figures kept for a
// revision are trusted only while all of them are in place: a later change that rebuilds a table
// drops its triggers with it.
inline constexpr std::array<const char*, 4> kRevisionTriggers = {
    "conversation_inserted", "conversation_updated", "conversation_deleted", "message_updated"};

// The triggers that keep the rows of an unchanged sync (the v10 migration) honest: a blob row
// written drops the date kept beside it, and a conversation added, removed or moved drops its
// installation's kept-ids digest. Those rows are written and trusted only while all are in place.
inline constexpr std::array<const char*, 6> kUnchangedSyncTriggers = {
    "blob_date_inserted",         "blob_date_updated",       "blob_date_deleted",
    "kept_conversation_inserted", "kept_conversation_moved", "kept_conversation_deleted"};

// The triggers that count what the library holds besides the dates of its syncs (the v13
// migration), three per table (inserted, updated, deleted), then the conversations removed. The
// count is trusted only while all of them, and the revision triggers, are in place.
inline constexpr std::array<const char*, 13> kContentTriggers = {
    "content_installation_inserted", "content_installation_updated", "content_installation_deleted",
    "content_diagnostic_inserted",   "content_diagnostic_updated",   "content_diagnostic_deleted",
    "content_blob_inserted",         "content_blob_updated",         "content_blob_deleted",
    "content_link_inserted",         "content_link_updated",         "content_link_deleted",
    "content_conversation_deleted"};

// Whether every trigger named is in the connection's schema: what a set of kept rows or counts
// relies on, which a table rebuilt by a later change would drop.
bool triggersPresent(SQLiteConnection& connection, std::span<const char* const> names);

// Per-connection settings, run on every connection before use: foreign keys on, synchronous NORMAL.
void configureConnection(SQLiteConnection& connection);

// Settings of the one writer connection for bulk imports: a page cache that holds a chunk's
// working set, and fewer, larger checkpoints. Neither changes what is stored.
void configureWriter(SQLiteConnection& connection);

// Switches the file to write-ahead logging (no write when it already is).
void enableWriteAheadLog(SQLiteConnection& connection);

// What a file's schema is to this build, read in a read transaction of its own: `empty` when it
// records no migration and holds nothing at all (a file made but never filled), `current` when it
// records every registered migration (and perhaps more, of a newer build), `older` otherwise.
enum class SchemaState { empty, older, current };
SchemaState schemaState(SQLiteConnection& connection);

// Applies every registered migration the file does not record yet. When all are recorded it only
// reads. Identifiers recorded by a newer build and unknown here are left alone.
void migrate(SQLiteConnection& connection);

}  // namespace tolva::LibrarySchema
