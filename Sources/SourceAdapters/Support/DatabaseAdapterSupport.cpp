/*
 * Helpers for adapters that import from SQLite files: they turn rows into JSON, build select lists
 * that survive missing columns, fingerprint a database and its "-wal" log, and build import
 * batches. finishDatabaseBatch stores a cursor whose JSON payload holds the sorted conversation
 * IDs, the diagnostics and the file fingerprints. On the next import, unchangedDatabaseBatch reads
 * that payload back. If the cursor key and fingerprints still match, it rebuilds a batch without
 * reading the database. installationAtOverrideOrDefault chooses a root: the settings override,
 * else the first default that exists. installationAt then turns that root into the installation
 * record.
 */
#include "SourceAdapters/Internal/Support/DatabaseAdapterSupport.h"

#include <set>
#include <utility>

#include "Platform/Base64.h"
#include "Platform/Date.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/BatchOrdering.h"
#include "SourceAdapters/Support/FileFingerprint.h"

namespace tolva::DatabaseAdapterSupport {

// Only a blob depends on `blobForm`: under textElseBase64, valid UTF-8 bytes stay text, and every
// other blob is base64. NULL leaves the switch and becomes JSON null.
Json jsonValue(const SQLiteValue& value, BlobForm blobForm) {
    switch (value.kind()) {
        case SQLiteValue::Kind::integer:
            return value.integerPayload();
        case SQLiteValue::Kind::real:
            return value.realPayload();
        case SQLiteValue::Kind::text:
            return value.bytesPayload();
        case SQLiteValue::Kind::blob:
            if (blobForm == BlobForm::textElseBase64 && text::isValidUTF8(value.bytesPayload())) {
                return value.bytesPayload();
            }
            return base64Encoded(value.bytesPayload());
        case SQLiteValue::Kind::null:
            break;
    }
    return nullptr;
}

Json jsonObject(const SQLiteRow& row, BlobForm blobForm) {
    Json object = Json::object();
    // Each column is assigned by name, so if two columns share a name, the later value is the one
    // kept.
    for (const auto& [name, value] : row.columns) object[name] = jsonValue(value, blobForm);
    return object;
}

// A column for which the row gives no string becomes JSON null instead of being left out.
Json textOrNull(const SQLiteRow& row, std::string_view column) {
    auto value = row.stringValue(column);
    return value ? Json(std::move(*value)) : Json(nullptr);
}

std::vector<std::string> columnNames(const std::filesystem::path& database, std::string_view table) {
    std::vector<std::string> names;
    // The table name is bound as ?1 instead of being spliced into the SQL. A table that does not
    // exist yields no rows, so the result is an empty list.
    SQLiteFileReader::forEachRow(database, "SELECT name FROM pragma_table_info(?1)",
                                 {SQLiteValue::text(std::string(table))}, [&](SQLiteRow& row) {
                                     if (auto name = row.stringValue("name"))
                                         names.push_back(std::move(*name));
                                     return true;
                                 });
    return names;
}

// Example: wanted {id, title} with only id present gives "id, NULL AS title". The query then keeps
// its shape on older schemas. Column names are spliced unquoted, and an empty wanted list gives
// "".
std::string selectList(const std::filesystem::path& database, std::string_view table,
                       const std::vector<std::string_view>& wantedColumns) {
    const std::vector<std::string> present = columnNames(database, table);
    std::string list;
    for (std::string_view column : wantedColumns) {
        if (!list.empty()) list += ", ";
        bool found = false;
        for (const std::string& name : present) found = found || name == column;
        if (!found) list += "NULL AS ";
        list += column;
    }
    return list;
}

std::string fingerprintPayload(const std::map<std::string, std::string>& fingerprints) {
    Json object = Json::object();
    for (const auto& [path, fingerprint] : fingerprints) object[path] = fingerprint;
    return AdapterSupport::jsonString(object).value_or("{}");
}

std::map<std::string, std::string> databaseFingerprints(const std::filesystem::path& database) {
    // SQLite keeps its write-ahead log beside the database, named with a "-wal" suffix, so the log
    // is fingerprinted alongside it.
    const std::string log = database.string() + "-wal";
    // A read-only connection may leave an empty log behind where the writer had removed it; a log
    // without frames changes nothing that the main file holds.
    files::FileInfo logInfo = files::status(log);
    if (logInfo.size == 0) logInfo = files::FileInfo{};
    // The size is included, so a write that leaves the modification time alone but changes the
    // length still alters the fingerprint.
    return {{database.string(), FileFingerprint::fileFingerprint(files::status(database), true)},
            {log, FileFingerprint::fileFingerprint(logInfo, true)}};
}

std::optional<SourceImportBatch> unchangedDatabaseBatch(
    const SourceInstallation& installation, const std::optional<ImportCursor>& previousCursor,
    std::string_view cursorKey, const std::map<std::string, std::string>& fingerprints) {
    // Returning nullopt tells the caller to import in full. This happens when there is no cursor,
    // or when the cursor was written under another key.
    if (!previousCursor || previousCursor->cursorKey != cursorKey) return std::nullopt;
    const auto payload = parseJsonDocument(previousCursor->payloadJSON);
    if (!payload || !payload->is_object()) return std::nullopt;
    const Json* files = jsonMember(*payload, "files");
    const Json* conversations = jsonMember(*payload, "conversations");
    const Json* diagnostics = jsonMember(*payload, "diagnostics");
    // The fingerprints are compared as JSON objects, not as texts. Any change to the time or size
    // of the database or its log rejects the cursor.
    if (!files || *files != Json(fingerprints) || !conversations || !conversations->is_array() ||
        !diagnostics || !diagnostics->is_array()) {
        return std::nullopt;
    }
    SourceImportBatch batch;
    batch.installation = installation;
    const Date now = currentDate();
    for (const Json& id : *conversations) {
        // A malformed entry discards the whole cursor rather than giving a partial retained set.
        if (!id.is_string()) return std::nullopt;
        batch.retainedConversationIDs.insert(id.get<std::string>());
    }
    for (const Json& entry : *diagnostics) {
        // Each diagnostic needs an id, a message and a severity that enumFromRaw recognizes. Its
        // date is not stored, so it is stamped with the current time.
        const auto id = entry.is_object() ? jsonString(entry, "id") : std::nullopt;
        const auto message = entry.is_object() ? jsonString(entry, "message") : std::nullopt;
        const auto severity = enumFromRaw<DiagnosticSeverity>(
            entry.is_object() ? jsonString(entry, "severity").value_or("") : "");
        if (!id || !message || !severity) return std::nullopt;
        batch.diagnostics.push_back({*id, installation.id, *severity, *message, now});
    }
    // The batch has no conversations, only retained IDs. The old key and payload carry forward
    // unchanged, and only the installation ID and time are refreshed.
    batch.cursor = *previousCursor;
    batch.cursor->installationID = installation.id;
    batch.cursor->updatedAt = now;
    return batch;
}

// The warning is stamped with the current time.
DiagnosticRecord warning(std::string id, const std::string& installationID, std::string message) {
    return DiagnosticRecord{std::move(id), installationID, DiagnosticSeverity::warning, std::move(message),
                            currentDate()};
}

// The diagnostic ID is the prefix followed by the installation ID. Example: prefix "P-" with id
// "K:/r" gives "P-K:/r".
SourceImportBatch diagnosticOnlyBatch(const SourceInstallation& installation, std::string_view idPrefix,
                                      std::string message) {
    SourceImportBatch batch;
    batch.installation = installation;
    // The import stores the batch's installation: its health tells what was not found.
    batch.installation.healthStatus = SourceHealthStatus::unavailable;
    batch.installation.healthMessage = message;
    batch.diagnostics.push_back(
        warning(std::string(idPrefix) + installation.id, installation.id, std::move(message)));
    return batch;
}

// Messages are moved out and the vector cleared, so the caller can refill it for the next
// conversation.
void append(SourceImportBatch& batch, ConversationRecord conversation, std::vector<MessageRecord>& messages) {
    batch.conversations.push_back(std::move(conversation));
    for (MessageRecord& message : messages) batch.messages.push_back(std::move(message));
    messages.clear();
}

// Call this after every conversation and diagnostic has been added; anything appended later is
// absent from the cursor. The set sorts and de-duplicates the IDs that unchangedDatabaseBatch will
// read back.
void finishDatabaseBatch(SourceImportBatch& batch, std::string cursorKey,
                         const std::map<std::string, std::string>& fingerprints) {
    BatchOrdering::sortConversationsNewestFirst(batch.conversations);
    BatchOrdering::sortMessagesInConversationOrder(batch.messages);
    std::set<std::string> conversationIDs;
    for (const ConversationRecord& conversation : batch.conversations)
        conversationIDs.insert(conversation.stableID);
    Json diagnostics = Json::array();
    for (const DiagnosticRecord& diagnostic : batch.diagnostics) {
        diagnostics.push_back(Json{{"id", diagnostic.id},
                                   {"message", diagnostic.message},
                                   {"severity", std::string(rawValue(diagnostic.severity))}});
    }
    const Json payload{
        {"conversations", conversationIDs}, {"diagnostics", std::move(diagnostics)}, {"files", fingerprints}};
    batch.cursor = ImportCursor{batch.installation.id, std::move(cursorKey),
                                AdapterSupport::jsonString(payload).value_or("{}"), currentDate()};
}

SourceInstallation installationAt(const std::filesystem::path& root, const InstallationTraits& traits) {
    SourceInstallation installation;
    installation.rootPath = rootPathText(root);
    // Example: root "/data/app/" with raw kind "K" gives rootPath "/data/app" and id
    // "K:/data/app".
    installation.id = std::string(rawValue(traits.kind)) + ":" + installation.rootPath;
    installation.kind = traits.kind;
    installation.displayName = traits.displayName;
    installation.accessMode = traits.accessMode;
    installation.isBeta = traits.isBeta;
    installation.isEnabled = true;
    installation.healthStatus = traits.healthStatus;
    installation.healthMessage = traits.healthMessage;
    return installation;
}

std::vector<SourceInstallation> installationAtOverrideOrDefault(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment,
    const std::vector<std::filesystem::path>& defaultRoots, const InstallationTraits& traits) {
    // An override that does not exist gives no installation, and the defaults are not consulted.
    // Without an override, the first existing default in list order wins.
    if (const auto override = settings.rootOverride(traits.kind)) {
        const std::filesystem::path root = environment.resolving(*override);
        if (!itemExists(root)) return {};
        return {installationAt(root, traits)};
    }
    for (const std::filesystem::path& root : defaultRoots) {
        if (itemExists(root)) return {installationAt(root, traits)};
    }
    return {};
}

// Anything not gone counts as present, including a plain file.
bool itemExists(const std::filesystem::path& path) { return !files::status(path).isGone(); }

std::string rootPathText(const std::filesystem::path& resolvedRoot) {
    // Stripping the trailing slashes makes "/a/b/" and "/a/b" yield the same root text and
    // therefore the same installation ID.
    return paths::removingTrailingSlashes(resolvedRoot.string());
}

}  // namespace tolva::DatabaseAdapterSupport
