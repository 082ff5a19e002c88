/*
 * Reads library rows for the query code by installation id, rowid, stable id or conversation id.
 * Set lookups bind the whole id list as one array parameter through inBoundArray, so each call
 * runs a single statement. readObjects then puts the rows back in the caller's rowid order.
 */
#include "LibraryQueries/Internal/LibraryRecordReads.h"

#include <unordered_map>

#include "Persistence/LibraryRows.h"

namespace tolva::LibraryRecordReads {
namespace {

constexpr const char* kConversationColumns =
    "SELECT rowid, stable_id, installation_id, source_kind, title, subtitle, project_path, created_at, "
    "updated_at, is_hidden, message_count FROM conversations";

}  // namespace

std::vector<SourceInstallation> installations(SQLiteConnection& library,
                                              const std::optional<std::string>& id) {
    std::string sql = "SELECT * FROM source_installations";
    // With an id, only that installation is read; without one, every installation is read, ordered
    // by display name.
    sql += id ? " WHERE id = ?" : " ORDER BY display_name ASC";
    SQLiteStatement statement = library.prepare(sql);
    if (id) statement.bind(1, *id);
    return LibraryRows::decodeAll<SourceInstallation>(statement);
}

std::vector<ConversationWithRowid> conversationsByRowid(SQLiteConnection& library,
                                                        const std::vector<std::int64_t>& rowids) {
    SQLiteStatement statement =
        library.prepare(std::string(kConversationColumns) + " WHERE " + inBoundArray("rowid"));
    // Rows come back in whatever order SQLite returns them, so callers sort the result themselves.
    statement.bind(1, SQLiteValue::integerArray(rowids));
    // The decoder is built once, and each decode() call reads the current row; column 0 is taken
    // directly as the rowid.
    const LibraryRows::Decoder<ConversationRecord> decode(statement);
    std::vector<ConversationWithRowid> result;
    while (statement.step()) result.push_back({statement.integer(0), decode()});
    return result;
}

std::optional<ConversationRecord> conversation(SQLiteConnection& library, const std::string& stableID) {
    SQLiteStatement statement = library.prepare(std::string(kConversationColumns) + " WHERE stable_id = ?");
    statement.bind(1, stableID);
    return LibraryRows::decodeFirst<ConversationRecord>(statement);
}

std::vector<AnalyticsFact> facts(SQLiteConnection& library,
                                 const std::vector<std::string_view>& conversationIDs) {
    // An empty id list returns without running a query.
    if (conversationIDs.empty()) return {};
    SQLiteStatement statement =
        library.prepare("SELECT conversation_id, fact_type, name FROM analytics_facts WHERE " +
                        inBoundArray("conversation_id"));
    statement.bind(1, SQLiteValue::textArray(conversationIDs));
    return LibraryRows::decodeAll<AnalyticsFact>(statement);
}

// A linear scan on each call, and the matching facts keep their input order.
std::vector<AnalyticsFact> factsOf(const std::vector<AnalyticsFact>& facts, std::string_view conversationID) {
    std::vector<AnalyticsFact> result;
    for (const AnalyticsFact& fact : facts) {
        if (fact.conversationID == conversationID) result.push_back(fact);
    }
    return result;
}

JSONValue::Array readObjects(SQLiteConnection& library, std::string_view select,
                             const std::vector<std::int64_t>& rowids,
                             const std::function<JSONValue(const SQLiteStatement&, std::size_t)>& build) {
    // The array is sized up front so that each row lands at its rowid's position. A rowid with no
    // row, or a repeated rowid past its first occurrence (emplace keeps the first index), is left
    // as a default JSONValue.
    JSONValue::Array objects(rowids.size());
    if (rowids.empty()) return objects;
    std::unordered_map<std::int64_t, std::size_t> position;
    for (std::size_t i = 0; i < rowids.size(); ++i) position.emplace(rowids[i], i);
    SQLiteStatement statement = library.prepare(std::string(select) + " WHERE " + inBoundArray("rowid"));
    statement.bind(1, SQLiteValue::integerArray(rowids));
    while (statement.step()) {
        std::size_t at = position.at(statement.integer(0));
        objects[at] = build(statement, at);
    }
    return objects;
}

}  // namespace tolva::LibraryRecordReads
