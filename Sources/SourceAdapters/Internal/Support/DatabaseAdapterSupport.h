#pragma once
// What the adapters over other tools' SQLite stores (Codex, Goose, Conductor, OpenCode) share:
// rows as JSON, column-pruned selects, the single-database cursor and the diagnostic-only batch.
// Stateless; safe from any thread.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"
#include "Platform/Json.h"
#include "SourceAdapters/Support/SQLiteFileReader.h"

namespace tolva::DatabaseAdapterSupport {

// How a blob appears in JSON: always as Base64 text, or as its text when it is valid UTF-8 and as
// Base64 otherwise.
enum class BlobForm { base64, textElseBase64 };

// A value as JSON: an integer as a JSON integer, a real as a JSON number, a text as a JSON string,
// a blob as a string in the given form, NULL as JSON null.
Json jsonValue(const SQLiteValue& value, BlobForm blobForm);
// Every column of the row as a key of one JSON object.
Json jsonObject(const SQLiteRow& row, BlobForm blobForm);
// The column's text form as a JSON string, or JSON null when it has none.
Json textOrNull(const SQLiteRow& row, std::string_view column);

// The select list naming each wanted column the table has, and "NULL AS <column>" for the others,
// so a query reads only what it uses and gives the same rows as "SELECT *" would for those
// columns. One look at the table's columns (a missing table gives all NULLs; the query that
// follows then fails on it). Column names must be the caller's own constants, never data.
// Throws SQLiteFileReader::Error.
std::string selectList(const std::filesystem::path& database, std::string_view table,
                       const std::vector<std::string_view>& wantedColumns);

// The names of the table's columns, empty for a missing table. Throws SQLiteFileReader::Error.
std::vector<std::string> columnNames(const std::filesystem::path& database, std::string_view table);

// The cursor payload of a fingerprint map: its sorted-key JSON text, "{}" when it has none.
std::string fingerprintPayload(const std::map<std::string, std::string>& fingerprints);

// The fingerprints (with sizes) of a database file and of its write-ahead log ("-wal"), to be
// taken before the database is read, so that a write made during the read is seen at the next
// import. The log counts because a write reaches it before the main file; an empty log counts as
// none (it holds no write), and the shared-memory file is left out, since readers write to it too.
// One status call per file.
std::map<std::string, std::string> databaseFingerprints(const std::filesystem::path& database);

// The batch of a database that did not change: when the previous cursor is of `cursorKey` and
// recorded exactly `fingerprints`, a batch without records that retains every conversation of the
// import that wrote the cursor, repeats that import's diagnostics (dated now) and keeps the cursor
// (dated now). The library then holds what reading the database again would give. Absent
// otherwise (no cursor, another key or shape, other fingerprints). Reads nothing but the cursor.
std::optional<SourceImportBatch> unchangedDatabaseBatch(
    const SourceInstallation& installation, const std::optional<ImportCursor>& previousCursor,
    std::string_view cursorKey, const std::map<std::string, std::string>& fingerprints);

// A warning about the installation, dated now.
DiagnosticRecord warning(std::string id, const std::string& installationID, std::string message);

// The batch of a store whose data was not found: the installation, unavailable with the message as
// its health, one warning of the message whose id is `idPrefix` followed by the installation id,
// and no cursor (so the library drops the stored one).
SourceImportBatch diagnosticOnlyBatch(const SourceInstallation& installation, std::string_view idPrefix,
                                      std::string message);

// Appends one conversation and its messages (moved out of `messages`) to the batch.
void append(SourceImportBatch& batch, ConversationRecord conversation, std::vector<MessageRecord>& messages);

// Puts a batch read from a whole database in the order the library takes it (conversations newest
// first, messages by conversation and ordinal) and gives it the cursor that unchangedDatabaseBatch
// reads: `cursorKey`, the fingerprints taken before the read, the batch's conversation ids and
// its diagnostics; paths only as the fingerprints' keys, where the watcher looks for them.
void finishDatabaseBatch(SourceImportBatch& batch, std::string cursorKey,
                         const std::map<std::string, std::string>& fingerprints);

// What an adapter says of each installation it finds, besides where it lies.
struct InstallationTraits {
    SourceKind kind;
    const char* displayName;
    SourceAccessMode accessMode;
    bool isBeta;
    SourceHealthStatus healthStatus;
    std::optional<std::string> healthMessage;
};

// The enabled installation at a resolved root: id "<kind>:<root path>", never synced yet.
SourceInstallation installationAt(const std::filesystem::path& root, const InstallationTraits& traits);

// The one installation of a single-store source: at the kind's folder override as stored (resolved
// by the environment) when anything exists there; without an override, at the first of
// `defaultRoots` where anything exists. Empty otherwise.
std::vector<SourceInstallation> installationAtOverrideOrDefault(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment,
    const std::vector<std::filesystem::path>& defaultRoots, const InstallationTraits& traits);

// True when anything (file, folder or other) exists at the path, links followed, or when the path
// cannot be looked at (permission denied, I/O error): only a path that is gone counts as absent.
bool itemExists(const std::filesystem::path& path);

// The path text of a resolved root as records and identifiers carry it: no trailing "/".
std::string rootPathText(const std::filesystem::path& resolvedRoot);

}  // namespace tolva::DatabaseAdapterSupport
