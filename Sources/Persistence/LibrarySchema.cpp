#include "Persistence/Internal/LibrarySchema.h"

#include <algorithm>
#include <set>

#include "Platform/SQLiteTransaction.h"

namespace tolva::LibrarySchema {
namespace {

Migration v1Schema() {
    return {
        "v1_schema",
        {
            "CREATE TABLE source_installations (id TEXT PRIMARY KEY, kind TEXT NOT NULL, "
            "display_name TEXT NOT NULL, root_path TEXT NOT NULL, access_mode TEXT NOT NULL, "
            "is_beta INTEGER NOT NULL, is_enabled INTEGER NOT NULL, health_status TEXT NOT NULL, "
            "health_message TEXT, last_sync_at DOUBLE, metadata_json TEXT)",

            "CREATE TABLE import_cursors (installation_id TEXT PRIMARY KEY, cursor_key TEXT NOT NULL, "
            "payload_json TEXT NOT NULL, updated_at DOUBLE NOT NULL)",

            "CREATE TABLE conversations (stable_id TEXT PRIMARY KEY, installation_id TEXT NOT NULL, "
            "source_kind TEXT NOT NULL, source_conversation_id TEXT NOT NULL, title TEXT NOT NULL, "
            "subtitle TEXT, project_path TEXT, source_file_path TEXT, created_at DOUBLE NOT NULL, "
            "updated_at DOUBLE NOT NULL, is_writable INTEGER NOT NULL, is_beta INTEGER NOT NULL, "
            "is_hidden INTEGER NOT NULL, confidence DOUBLE NOT NULL, message_count INTEGER NOT NULL, "
            "last_message_preview TEXT, raw_metadata_json TEXT)",

            "CREATE TABLE messages (stable_id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
            "source_message_id TEXT, role TEXT NOT NULL, text TEXT NOT NULL, created_at DOUBLE NOT NULL, "
            "ordinal INTEGER NOT NULL, content_kind TEXT NOT NULL, raw_json TEXT, metadata_json TEXT)",

            "CREATE TABLE raw_source_blobs (id TEXT PRIMARY KEY, installation_id TEXT NOT NULL, "
            "conversation_id TEXT, blob_type TEXT NOT NULL, source_path TEXT NOT NULL, "
            "content TEXT NOT NULL, created_at DOUBLE NOT NULL)",

            "CREATE TABLE conversation_links (id TEXT PRIMARY KEY, source_conversation_id TEXT NOT NULL, "
            "linked_conversation_id TEXT NOT NULL, connector_kind TEXT NOT NULL, kind TEXT NOT NULL, "
            "created_at DOUBLE NOT NULL)",

            "CREATE TABLE diagnostics (id TEXT PRIMARY KEY, installation_id TEXT, severity TEXT NOT NULL, "
            "message TEXT NOT NULL, created_at DOUBLE NOT NULL)",

            "CREATE VIRTUAL TABLE message_fts USING fts5(message_id UNINDEXED, conversation_id UNINDEXED, "
            "text)",

            "CREATE VIRTUAL TABLE conversation_fts USING fts5(conversation_id UNINDEXED, title, subtitle, "
            "preview)",
        }};
}

Migration v2Analytics() {
    return {
        "v2_analytics",
        {
            "CREATE TABLE analytics_facts (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
            "message_id TEXT, source_kind TEXT NOT NULL, project_path TEXT, observed_at DOUBLE NOT NULL, "
            "fact_type TEXT NOT NULL, name TEXT NOT NULL, value_text TEXT, value_number DOUBLE, unit TEXT, "
            "excerpt TEXT, source_path TEXT, raw_payload_json TEXT)",
            "CREATE INDEX analytics_facts_conversation_id_idx ON analytics_facts(conversation_id)",
            "CREATE INDEX analytics_facts_fact_type_idx ON analytics_facts(fact_type)",
            "CREATE INDEX analytics_facts_observed_at_idx ON analytics_facts(observed_at)",
            "CREATE VIRTUAL TABLE analytics_fact_fts USING fts5(fact_id UNINDEXED, name, value_text, "
            "excerpt)",
        }};
}

// Replacing a conversation looks rows up by their owner (messages and blobs by conversation,
// conversations and blobs by installation); without these indexes each lookup scans its table.
// Full-text tables cannot be indexed by their unindexed columns, so from here on every full-text
// row carries the rowid of the row it mirrors and is found and deleted through it. The existing
// full-text rows are rebuilt from their rows so that older files follow the same rule.
Migration v3LookupIndexes() {
    return {
        "v3_lookup_indexes",
        {
            "CREATE INDEX conversations_installation_id_idx ON conversations(installation_id)",
            "CREATE INDEX messages_conversation_id_idx ON messages(conversation_id, ordinal, created_at)",
            "CREATE INDEX raw_source_blobs_installation_id_idx ON raw_source_blobs(installation_id, "
            "conversation_id)",
            "CREATE INDEX raw_source_blobs_conversation_id_idx ON raw_source_blobs(conversation_id)",
            "CREATE INDEX diagnostics_installation_id_idx ON diagnostics(installation_id)",
            "DELETE FROM message_fts",
            "INSERT INTO message_fts (rowid, message_id, conversation_id, text) "
            "SELECT rowid, stable_id, conversation_id, text FROM messages",
            "DELETE FROM conversation_fts",
            "INSERT INTO conversation_fts (rowid, conversation_id, title, subtitle, preview) "
            "SELECT rowid, stable_id, title, COALESCE(subtitle, ''), COALESCE(last_message_preview, '') "
            "FROM conversations",
            "DELETE FROM analytics_fact_fts",
            "INSERT INTO analytics_fact_fts (rowid, fact_id, name, value_text, excerpt) "
            "SELECT rowid, id, name, COALESCE(value_text, ''), COALESCE(excerpt, '') FROM analytics_facts",
        }};
}

// The message full-text table reads its text from the messages table (through a view that gives
// the table's columns its own names) instead of keeping a second copy of every message's text;
// only its index is its own. Its rows are kept in step by the writer, which removes a message's
// full-text row before the message row changes or goes.
Migration v4MessageTextStoredOnce() {
    return {
        "v4_message_text_stored_once",
        {
            "DROP TABLE message_fts",
            "CREATE VIEW message_fts_content AS SELECT rowid AS message_rowid, stable_id AS message_id, "
            "conversation_id, text FROM messages",
            "CREATE VIRTUAL TABLE message_fts USING fts5(message_id UNINDEXED, conversation_id UNINDEXED, "
            "text, content='message_fts_content', content_rowid='message_rowid')",
            "INSERT INTO message_fts (message_fts) VALUES ('rebuild')",
        }};
}

// The zstd dictionaries messages' raw JSON is compressed with (CompressionDictionary), by the id
// their frames name.
Migration v5CompressionDictionaries() {
    return {"v5_compression_dictionaries",
            {"CREATE TABLE compression_dictionaries (id INTEGER PRIMARY KEY, content BLOB NOT NULL)"}};
}

// What the retro report keeps of each conversation so that a later report need not read and score
// its messages or read its facts again (StoredQualityFigures). Every conversation has a row holding
// its revision: a number from one counter, taken anew by triggers whenever the conversation's row
// is written (the writer writes it with every write of its messages and facts) or one of its
// messages is updated, so the revision a report read with the messages and facts tells whether
// figures made from them still hold, whichever build wrote them, one that knows nothing of the
// table included. Writing the row anew empties its figures. Inserting or deleting messages or
// facts of a conversation without writing it is left out of the triggers: a trigger on every such
// row would cost each import, and the writer never does it.
Migration v6ConversationQualityFigures() {
    const std::string newRevision =
        "UPDATE conversation_revision SET latest = latest + 1; "
        "INSERT OR REPLACE INTO conversation_quality_figures (conversation_id, revision) "
        "SELECT stable_id, (SELECT latest FROM conversation_revision) FROM conversations WHERE stable_id ";
    return {"v6_conversation_quality_figures",
            {
                "CREATE TABLE conversation_revision (latest INTEGER NOT NULL)",
                "INSERT INTO conversation_revision (latest) VALUES (0)",
                "CREATE TABLE conversation_quality_figures (conversation_id TEXT PRIMARY KEY, "
                "revision INTEGER NOT NULL, figures_version INTEGER, message_count INTEGER, "
                "response_gap_ms DOUBLE, frustration_score INTEGER, error_score INTEGER, "
                "user_message_count INTEGER, top_signals TEXT, report_facts BLOB) WITHOUT ROWID",
                "INSERT INTO conversation_quality_figures (conversation_id, revision) "
                "SELECT stable_id, 0 FROM conversations",
                std::string("CREATE TRIGGER ") + kRevisionTriggers[0] +
                    " AFTER INSERT ON conversations BEGIN " + newRevision + "= NEW.stable_id; END",
                std::string("CREATE TRIGGER ") + kRevisionTriggers[1] +
                    " AFTER UPDATE ON conversations BEGIN DELETE FROM conversation_quality_figures WHERE "
                    "conversation_id = OLD.stable_id; " +
                    newRevision + "= NEW.stable_id; END",
                std::string("CREATE TRIGGER ") + kRevisionTriggers[2] +
                    " AFTER DELETE ON conversations BEGIN DELETE FROM conversation_quality_figures WHERE "
                    "conversation_id = OLD.stable_id; END",
                std::string("CREATE TRIGGER ") + kRevisionTriggers[3] + " AFTER UPDATE ON messages BEGIN " +
                    newRevision + "IN (OLD.conversation_id, NEW.conversation_id); END",
            }};
}

// Conversations, their messages and their facts as this version reads the sources (titles, project
// folders, internal activity, command and skill names) differ from what earlier versions stored:
// without the cursors, the next sync reads every source whole once, and the library holds what a
// first sync would.
Migration v7SourcesReadAgain() { return {"v7_sources_read_again", {"DELETE FROM import_cursors"}}; }

// The conversation list's order as an index that also holds every column of a conversation's
// outline (LibraryReader::listConversationOutlines, which the retro report reads): outlines are
// read in the list's order without a sort and without reading the conversations' rows, whose raw
// metadata and previews make them several times larger, and a lower bound on the date reads only
// its range. Exact ties of date and title come in the order of the remaining columns.
Migration v9ConversationListIndex() {
    return {
        "v9_conversation_list_index",
        {"CREATE INDEX conversations_list_idx ON conversations(updated_at DESC, title COLLATE NOCASE ASC, "
         "is_hidden, source_kind, stable_id, installation_id, source_conversation_id, project_path, "
         "created_at)"}};
}

// What lets a sync that finds its sources as they were leave the large rows alone. An
// installation's own blob found as stored (a prompt history of megabytes) takes its new date in a
// row of its own instead of in its row, which SQLite would read and build again whole; a blob row
// written again drops that date. And the set of conversation ids an installation's import last
// kept, as a digest, stays only while no conversation of the installation is added, removed or
// moved (by any build: triggers), so that the next import keeping the same set knows that nothing
// it stores went stale without reading the installation's ids.
Migration v10UnchangedSyncRows() {
    const std::string dropDate = "DELETE FROM installation_blob_dates WHERE blob_id = ";
    const std::string dropKept = "DELETE FROM installation_kept_conversations WHERE installation_id = ";
    return {
        "v10_unchanged_sync_rows",
        {
            "CREATE TABLE installation_blob_dates (blob_id TEXT PRIMARY KEY, created_at DOUBLE NOT NULL) "
            "WITHOUT ROWID",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[0] +
                " AFTER INSERT ON raw_source_blobs BEGIN " + dropDate + "NEW.id; END",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[1] +
                " AFTER UPDATE ON raw_source_blobs BEGIN " + dropDate + "OLD.id; " + dropDate + "NEW.id; END",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[2] +
                " AFTER DELETE ON raw_source_blobs BEGIN " + dropDate + "OLD.id; END",
            "CREATE TABLE installation_kept_conversations (installation_id TEXT PRIMARY KEY, "
            "kept_digest TEXT NOT NULL) WITHOUT ROWID",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[3] +
                " AFTER INSERT ON conversations BEGIN " + dropKept + "NEW.installation_id; END",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[4] +
                " AFTER UPDATE OF installation_id ON conversations "
                "WHEN OLD.installation_id IS NOT NEW.installation_id BEGIN " +
                dropKept + "OLD.installation_id; " + dropKept + "NEW.installation_id; END",
            std::string("CREATE TRIGGER ") + kUnchangedSyncTriggers[5] +
                " AFTER DELETE ON conversations BEGIN " + dropKept + "OLD.installation_id; END",
        }};
}

// The conversation full-text table reads title, subtitle and preview from the conversations table,
// as the message one reads its text (v4): a preview is a whole last message, which the library then
// holds once, and which an insert no longer has to copy into a content row of the table's own.
// The writer removes a conversation's full-text row before its row changes or goes.
Migration v11ConversationSearchTextStoredOnce() {
    return {
        "v11_conversation_search_text_stored_once",
        {
            "DROP TABLE conversation_fts",
            "CREATE VIEW conversation_fts_content AS SELECT rowid AS conversation_rowid, stable_id AS "
            "conversation_id, title, COALESCE(subtitle, '') AS subtitle, COALESCE(last_message_preview, '') "
            "AS preview FROM conversations",
            "CREATE VIRTUAL TABLE conversation_fts USING fts5(conversation_id UNINDEXED, title, subtitle, "
            "preview, content='conversation_fts_content', content_rowid='conversation_rowid')",
            "INSERT INTO conversation_fts (conversation_fts) VALUES ('rebuild')",
        }};
}

// This version reads the sources' own dates, models, token figures and activity where earlier
// ones took the file's time, missed them or stored them as words (titles, previews and pictures'
// data among them): the sources are read whole once more, as after v7.
Migration v12SourcesReadAgain() { return {"v12_sources_read_again", {"DELETE FROM import_cursors"}}; }

// A counter of what the library holds besides the dates its syncs stamp: every insert, delete and
// change of an installation, diagnostic, blob or link, and every conversation removed, counts one
// (a conversation written counts in the conversation revision of v6), while a row written again as
// it was but for its date (an installation's last sync, a diagnostic's or a blob's date) counts
// none. With the conversation revision it tells a reader whether anything it shows changed since it
// last looked, whichever build or process wrote (TolvaDatabase::contentVersion).
Migration v13LibraryContentRevision() {
    const std::string count = " BEGIN UPDATE library_revision SET latest = latest + 1; END";
    // "OLD.a, OLD.b" for the columns.
    const auto row = [](const char* side, std::initializer_list<const char*> columns) {
        std::string list;
        for (const char* column : columns) list.append(list.empty() ? "" : ", ").append(side).append(column);
        return list;
    };
    std::vector<std::string> statements = {"CREATE TABLE library_revision (latest INTEGER NOT NULL)",
                                           "INSERT INTO library_revision (latest) VALUES (0)"};
    // Three triggers per table (inserted, updated, deleted); an update counts when a column other
    // than the date changed.
    const auto countChanges = [&](std::size_t first, const char* table,
                                  std::initializer_list<const char*> columns) {
        const char* const* names = &kContentTriggers[first];
        const std::string on = std::string(" ON ") + table;
        statements.push_back(std::string("CREATE TRIGGER ") + names[0] + " AFTER INSERT" + on + count);
        statements.push_back(std::string("CREATE TRIGGER ") + names[1] + " AFTER UPDATE" + on + " WHEN (" +
                             row("OLD.", columns) + ") IS NOT (" + row("NEW.", columns) + ")" + count);
        statements.push_back(std::string("CREATE TRIGGER ") + names[2] + " AFTER DELETE" + on + count);
    };
    countChanges(0, "source_installations",
                 {"id", "kind", "display_name", "root_path", "access_mode", "is_beta", "is_enabled",
                  "health_status", "health_message", "metadata_json"});
    countChanges(3, "diagnostics", {"id", "installation_id", "severity", "message"});
    countChanges(6, "raw_source_blobs",
                 {"id", "installation_id", "conversation_id", "blob_type", "source_path", "content"});
    countChanges(
        9, "conversation_links",
        {"id", "source_conversation_id", "linked_conversation_id", "connector_kind", "kind", "created_at"});
    statements.push_back(std::string("CREATE TRIGGER ") + kContentTriggers[12] +
                         " AFTER DELETE ON conversations" + count);
    return {"v13_library_content_revision", std::move(statements)};
}

bool hasMigrationsTable(SQLiteConnection& connection) {
    auto statement =
        connection.prepareCached("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    statement.bind(1, std::string(kMigrationsTable));
    return statement.step();
}

std::set<std::string> recordedMigrations(SQLiteConnection& connection) {
    std::set<std::string> recorded;
    if (!hasMigrationsTable(connection)) return recorded;
    auto statement = connection.prepareCached(std::string("SELECT identifier FROM ") + kMigrationsTable);
    while (statement.step()) recorded.insert(statement.string(0));
    return recorded;
}

bool allRecorded(const std::set<std::string>& recorded) {
    return std::all_of(migrations().begin(), migrations().end(),
                       [&](const Migration& m) { return recorded.count(m.identifier) > 0; });
}

void apply(SQLiteConnection& connection, const Migration& migration) {
    SQLiteTransaction transaction(connection, SQLiteTransaction::Kind::write);
    // Another process may have applied it while this one waited for the write lock.
    if (recordedMigrations(connection).count(migration.identifier)) return;
    connection.execute(std::string("CREATE TABLE IF NOT EXISTS ") + kMigrationsTable +
                       " (identifier TEXT NOT NULL PRIMARY KEY)");
    for (const auto& statement : migration.statements) connection.execute(statement);
    connection.prepareCached(std::string("INSERT INTO ") + kMigrationsTable + " (identifier) VALUES (?)")
        .bind(1, migration.identifier)
        .execute();
    transaction.commit();
}

}  // namespace

const std::vector<Migration>& migrations() {
    static const std::vector<Migration> all = {v1Schema(),
                                               v2Analytics(),
                                               v3LookupIndexes(),
                                               v4MessageTextStoredOnce(),
                                               v5CompressionDictionaries(),
                                               v6ConversationQualityFigures(),
                                               v7SourcesReadAgain(),
                                               v9ConversationListIndex(),
                                               v10UnchangedSyncRows(),
                                               v11ConversationSearchTextStoredOnce(),
                                               v12SourcesReadAgain(),
                                               v13LibraryContentRevision()};
    return all;
}

bool triggersPresent(SQLiteConnection& connection, std::span<const char* const> names) {
    std::vector<std::string_view> spelled(names.begin(), names.end());
    SQLiteStatement count = connection.prepareCached(
        "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND " + inBoundArray("name"));
    count.bind(1, SQLiteValue::textArray(spelled));
    return count.step() && count.integer(0) == static_cast<std::int64_t>(spelled.size());
}

void configureConnection(SQLiteConnection& connection) {
    connection.execute("PRAGMA foreign_keys = ON");
    connection.execute("PRAGMA synchronous = NORMAL");
}

void configureWriter(SQLiteConnection& connection) {
    connection.execute("PRAGMA cache_size = -65536");          // KiB
    connection.queryText("PRAGMA wal_autocheckpoint = 8192");  // pages
}

void enableWriteAheadLog(SQLiteConnection& connection) {
    if (connection.queryText("PRAGMA journal_mode") == "wal") return;
    connection.execute("PRAGMA journal_mode = WAL");
}

SchemaState schemaState(SQLiteConnection& connection) {
    SQLiteTransaction read(connection, SQLiteTransaction::Kind::read);
    const std::set<std::string> recorded = recordedMigrations(connection);
    SchemaState state = allRecorded(recorded) ? SchemaState::current : SchemaState::older;
    if (recorded.empty() && !connection.queryText("SELECT 1 FROM sqlite_master LIMIT 1"))
        state = SchemaState::empty;
    read.commit();
    return state;
}

void migrate(SQLiteConnection& connection) {
    if (schemaState(connection) == SchemaState::current) return;
    for (const auto& migration : migrations()) apply(connection, migration);
}

}  // namespace tolva::LibrarySchema
