#include "SourceAdapters/Conductor/ConductorAdapter.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "AppCore/AppIdentity.h"
#include "AppCore/ToolDataFolders.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva {

namespace fs = std::filesystem;
using namespace DatabaseAdapterSupport;

namespace {

constexpr const char* kConductorCursorKey = "conductor-db-v2";

std::vector<fs::path> conductorRoots(const AppRuntimeEnvironment& environment) {
    return ToolDataFolders::dataFolders(environment, "com.conductor.app");
}

std::string sessionsQuery(bool hasClaudeSessionID) {
    return std::string("SELECT\n    s.id,\n    s.title,\n    ") +
           (hasClaudeSessionID ? "s.claude_session_id," : "NULL AS claude_session_id,") +
           "\n    s.model,\n    s.permission_mode,\n    s.is_hidden,\n    s.created_at,\n    s.updated_at,\n"
           "    s.workspace_id,\n    w.directory_name,\n    w.branch,\n    r.name AS repo_name,\n    "
           "r.root_path\n"
           "FROM sessions s\nLEFT JOIN workspaces w ON w.id = s.workspace_id\n"
           "LEFT JOIN repos r ON r.id = w.repository_id\nORDER BY s.updated_at DESC";
}

// Only the columns the messages use; the order refers to the table's own columns.
std::string messagesQuery(const fs::path& database) {
    return "SELECT " +
           selectList(database, "session_messages",
                      {"session_id", "id", "role", "full_message", "content", "sent_at", "created_at"}) +
           " FROM session_messages m ORDER BY coalesce(m.sent_at, m.created_at) ASC";
}

std::optional<Date> conductorDateColumn(const SQLiteRow& row, std::string_view column) {
    return AdapterSupport::dateFromISO8601(row.stringValue(column));
}

std::optional<std::string> subtitle(const SQLiteRow& row) {
    std::string joined;
    for (std::string_view column : {"repo_name", "branch", "model"}) {
        auto piece = row.stringValue(column);
        if (!piece || piece->empty()) continue;
        if (!joined.empty()) joined += " \u2022 ";
        joined += *piece;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::vector<MessageRecord> conductorMessages(const std::vector<SQLiteRow>& rows, const std::string& stableID,
                                             Date fallbackDate) {
    std::vector<MessageRecord> messages;
    for (std::size_t position = 0; position < rows.size(); ++position) {
        const SQLiteRow& row = rows[position];
        auto raw = row.stringValue("full_message");
        if (!raw) raw = row.stringValue("content");
        std::string text = text::trimmed(raw.value_or(""));
        if (text.empty()) continue;
        MessageRecord message;
        message.ordinal = static_cast<std::int64_t>(position);
        message.stableID = AdapterSupport::stableMessageID(SourceKind::conductor, stableID, message.ordinal);
        message.conversationID = stableID;
        message.sourceMessageID = row.stringValue("id");
        message.role = AdapterSupport::roleFrom(row.stringValue("role"), ConversationRole::assistant);
        message.text = std::move(text);
        message.createdAt = conductorDateColumn(row, "sent_at")
                                .value_or(conductorDateColumn(row, "created_at").value_or(fallbackDate));
        message.contentKind = MessageContentKind::text;
        messages.push_back(std::move(message));
    }
    return messages;
}

ConversationRecord conductorConversation(const SQLiteRow& row, const std::string& sessionID,
                                         const std::string& installationID, const fs::path& database,
                                         std::vector<MessageRecord>& messages,
                                         const std::vector<SQLiteRow>& group) {
    ConversationRecord record;
    record.stableID = AdapterSupport::stableConversationID(SourceKind::conductor, sessionID);
    record.createdAt = conductorDateColumn(row, "created_at").value_or(kDistantPast);
    record.updatedAt = conductorDateColumn(row, "updated_at").value_or(record.createdAt);
    messages = conductorMessages(group, record.stableID, record.updatedAt);

    auto title = row.stringValue("title");
    if (title == "Untitled") title.reset();

    record.installationID = installationID;
    record.sourceKind = SourceKind::conductor;
    record.sourceConversationID = sessionID;
    record.title = AdapterSupport::titleFrom(
        {title, AdapterSupport::firstUserText(messages), row.stringValue("repo_name")}, "Conductor Session",
        100);
    record.subtitle = subtitle(row);
    record.projectPath = row.stringValue("root_path");
    record.sourceFilePath = database.string();
    record.isWritable = false;
    record.isBeta = true;
    record.isHidden = row.boolValue("is_hidden");
    record.confidence = messages.empty() ? 0.45 : 0.9;
    record.messageCount = static_cast<std::int64_t>(messages.size());
    if (!messages.empty()) record.lastMessagePreview = messages.back().text;
    const Json metadata = {{"claude_session_id", textOrNull(row, "claude_session_id")},
                           {"workspace_id", textOrNull(row, "workspace_id")},
                           {"workspace_directory", textOrNull(row, "directory_name")},
                           {"permission_mode", textOrNull(row, "permission_mode")},
                           {"model", textOrNull(row, "model")}};
    record.rawMetadataJSON = AdapterSupport::jsonString(metadata);
    return record;
}

}  // namespace

std::vector<SourceInstallation> ConductorAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return installationAtOverrideOrDefault(
        settings, environment, conductorRoots(environment),
        {SourceKind::conductor, "Conductor", SourceAccessMode::readOnly, true, SourceHealthStatus::degraded,
         "Conductor is currently imported as a read-only workspace/session source."});
}

std::vector<std::filesystem::path> ConductorAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    return AdapterSupport::overrideOrDefaultLocations(settings, environment, SourceKind::conductor,
                                                      conductorRoots(environment));
}

std::vector<std::filesystem::path> ConductorAdapter::watchedLocations(const SourceInstallation& installation,
                                                                      const AppRuntimeEnvironment&) const {
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"conductor.db"})};
}

SourceImportBatch ConductorAdapter::importBatch(const SourceInstallation& installation,
                                                const SourceImportContext& context) const {
    const fs::path database = paths::join(installation.rootPath, "conductor.db");
    AdapterSupport::requireReadableDatabaseFile(database);
    if (!files::status(database).isRegular) {
        return diagnosticOnlyBatch(installation, "conductor-db-missing-",
                                   "No Conductor database was found at " + database.string() + ".");
    }
    const auto fingerprints = databaseFingerprints(database);
    if (auto unchanged =
            unchangedDatabaseBatch(installation, context.existingCursor, kConductorCursorKey, fingerprints)) {
        return std::move(*unchanged);
    }
    bool hasClaudeSessionID = false;
    for (const std::string& column : columnNames(database, "sessions")) {
        hasClaudeSessionID = hasClaudeSessionID || column == "claude_session_id";
    }
    const std::vector<SQLiteRow> sessions =
        SQLiteFileReader::readRows(database, sessionsQuery(hasClaudeSessionID));

    std::unordered_map<std::string, std::vector<SQLiteRow>> groups;
    bool anyMessageRow = false;
    for (const SQLiteRow& session : sessions) {
        if (auto id = session.stringValue("id")) groups.try_emplace(std::move(*id));
    }
    SQLiteFileReader::forEachRow(database, messagesQuery(database), {}, [&](SQLiteRow& row) {
        anyMessageRow = true;
        auto group = groups.find(row.stringValue("session_id").value_or(""));
        if (group != groups.end()) group->second.push_back(std::move(row));
        return true;
    });

    SourceImportBatch batch;
    batch.installation = installation;
    if (!sessions.empty() && !anyMessageRow) {
        batch.diagnostics.push_back(warning(
            "conductor-metadata-only-" + installation.id, installation.id,
            std::string(
                "Conductor sessions were found, but the local database has no session_messages rows. ") +
                AppIdentity::displayName +
                " can currently import workspace metadata only for this install."));
    }
    for (const SQLiteRow& session : sessions) {
        const auto id = session.stringValue("id");
        if (!id) continue;
        std::vector<MessageRecord> messages;
        ConversationRecord record =
            conductorConversation(session, *id, installation.id, database, messages, groups[*id]);
        append(batch, std::move(record), messages);
    }
    finishDatabaseBatch(batch, kConductorCursorKey, fingerprints);
    return batch;
}

}  // namespace tolva
