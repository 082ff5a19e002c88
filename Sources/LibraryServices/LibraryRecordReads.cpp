/*
 * Reads source installations, conversations and analytics facts through a LibraryReader and
 * decodes each row into its record. A list of ids is bound as one JSON array and matched with
 * json_each, so one statement serves a list of any length. A stored enum text that no longer
 * matches falls back to a fixed default rather than failing the read.
 */
#include "LibraryServices/LibraryRecordReads.h"

#include <unordered_map>

namespace tolva::LibraryRecordReads {
namespace {

// readConversation reads these columns by index 0 to 10, so the two must change together.
constexpr const char* kConversationColumns =
    "SELECT rowid, stable_id, installation_id, source_kind, title, subtitle, project_path, created_at, "
    "updated_at, is_hidden, message_count FROM conversations";

// An unknown source kind reads as codex, a missing or non-numeric date as the distant past, and
// any non-zero is_hidden as true.
ConversationWithRowid readConversation(const LibraryReader::Statement& row) {
    ConversationWithRowid result;
    result.rowid = row.integer(0);
    ConversationRecord& conversation = result.conversation;
    conversation.stableID = row.string(1);
    conversation.installationID = row.string(2);
    conversation.sourceKind = enumFromRaw<SourceKind>(row.text(3)).value_or(SourceKind::codex);
    conversation.title = row.string(4);
    conversation.subtitle = row.optionalText(5);
    conversation.projectPath = row.optionalText(6);
    conversation.createdAt = row.date(7);
    conversation.updatedAt = row.date(8);
    conversation.isHidden = row.flag(9);
    conversation.messageCount = row.integer(10);
    return result;
}

}  // namespace

std::vector<SourceInstallation> installations(LibraryReader& reader, const std::optional<std::string>& id) {
    std::string sql =
        "SELECT id, kind, display_name, root_path, access_mode, is_beta, is_enabled, health_status, "
        "health_message, last_sync_at, metadata_json FROM source_installations";
    // With an id the rows are filtered and not sorted. Without one they come by display_name under
    // SQLite's default byte-wise comparison.
    sql += id ? " WHERE id = ?" : " ORDER BY display_name ASC";
    LibraryReader::Statement statement = reader.prepare(sql);
    if (id) statement.bind(1, *id);
    std::vector<SourceInstallation> result;
    while (statement.step()) {
        SourceInstallation installation;
        installation.id = statement.string(0);
        // An unknown kind, access mode or health status reads as codex, readOnly or healthy.
        installation.kind = enumFromRaw<SourceKind>(statement.text(1)).value_or(SourceKind::codex);
        installation.displayName = statement.string(2);
        installation.rootPath = statement.string(3);
        installation.accessMode =
            enumFromRaw<SourceAccessMode>(statement.text(4)).value_or(SourceAccessMode::readOnly);
        installation.isBeta = statement.flag(5);
        installation.isEnabled = statement.flag(6);
        installation.healthStatus =
            enumFromRaw<SourceHealthStatus>(statement.text(7)).value_or(SourceHealthStatus::healthy);
        installation.healthMessage = statement.optionalText(8);
        installation.lastSyncAt = statement.optionalDate(9);
        installation.metadataJSON = statement.optionalText(10);
        result.push_back(std::move(installation));
    }
    return result;
}

std::vector<ConversationWithRowid> conversationsByRowid(LibraryReader& reader,
                                                        const std::vector<std::int64_t>& rowids) {
    // Rows come in SQLite's order, not in the order of rowids. A rowid with no row is left out,
    // and a repeated one yields a single row; an empty list binds [] and returns nothing.
    LibraryReader::Statement statement = reader.prepare(std::string(kConversationColumns) +
                                                        " WHERE rowid IN (SELECT value FROM json_each(?))");
    statement.bind(1, LibraryReader::jsonArray(rowids));
    std::vector<ConversationWithRowid> result;
    while (statement.step()) result.push_back(readConversation(statement));
    return result;
}

std::optional<ConversationRecord> conversation(LibraryReader& reader, const std::string& stableID) {
    LibraryReader::Statement statement =
        reader.prepare(std::string(kConversationColumns) + " WHERE stable_id = ?");
    statement.bind(1, stableID);
    // Only the first row the query returns is read; no row means no such conversation.
    if (!statement.step()) return std::nullopt;
    return readConversation(statement).conversation;
}

std::vector<AnalyticsFact> facts(LibraryReader& reader,
                                 const std::vector<std::string_view>& conversationIDs) {
    std::vector<AnalyticsFact> result;
    // An empty list returns before any statement is prepared.
    if (conversationIDs.empty()) return result;
    LibraryReader::Statement statement = reader.prepare(
        "SELECT conversation_id, fact_type, name FROM analytics_facts "
        "WHERE conversation_id IN (SELECT value FROM json_each(?))");
    statement.bind(1, LibraryReader::jsonArray(conversationIDs));
    while (statement.step()) {
        AnalyticsFact fact;
        fact.conversationID = statement.string(0);
        fact.factType = enumFromRaw<AnalyticsFactType>(statement.text(1)).value_or(AnalyticsFactType::tool);
        fact.name = statement.string(2);
        result.push_back(std::move(fact));
    }
    return result;
}

// Copies the matching facts, scanning the whole list on each call.
std::vector<AnalyticsFact> factsOf(const std::vector<AnalyticsFact>& facts, std::string_view conversationID) {
    std::vector<AnalyticsFact> result;
    for (const AnalyticsFact& fact : facts) {
        if (fact.conversationID == conversationID) result.push_back(fact);
    }
    return result;
}

JSONValue::Array readObjects(
    LibraryReader& reader, std::string_view select, const std::vector<std::int64_t>& rowids,
    const std::function<JSONValue(const LibraryReader::Statement&, std::size_t)>& build) {
    // The array holds one default JSONValue per requested rowid, so a rowid with no row keeps an
    // empty slot at its position.
    JSONValue::Array objects(rowids.size());
    if (rowids.empty()) return objects;
    std::unordered_map<std::int64_t, std::size_t> position;
    // emplace keeps the first index of a repeated rowid, so only that slot is filled and the later
    // ones stay default. For rowids {7, 3}, the row of 3 is built into slot 1.
    for (std::size_t i = 0; i < rowids.size(); ++i) position.emplace(rowids[i], i);
    LibraryReader::Statement statement =
        reader.prepare(std::string(select) + " WHERE rowid IN (SELECT value FROM json_each(?))");
    statement.bind(1, LibraryReader::jsonArray(rowids));
    while (statement.step()) {
        // The IN filter means every returned rowid is in the map. build is given the slot index
        // along with the row.
        std::size_t at = position.at(statement.integer(0));
        objects[at] = build(statement, at);
    }
    return objects;
}

ConversationRole role(std::string_view stored) {
    return enumFromRaw<ConversationRole>(stored).value_or(ConversationRole::unknown);
}

}  // namespace tolva::LibraryRecordReads
