#pragma once
// The Goose source: the SQLite session database in Goose's data folder, whose layout is probed
// rather than assumed (the first known session and message table names, the first usable of
// several candidate columns per field). Best-effort, read-only and beta. The database is opened
// read-only in place and never written; it is read whole, unless the previous cursor shows it (and
// its write-ahead log) unchanged, in which case every conversation is retained.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class GooseAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::goose; }

    // One degraded, read-only, beta installation per root: the `goose` folder override when it is
    // not blank and anything exists there; else each of the configuration folder's "goose", the
    // data folder's "goose" (~/.config/goose and ~/.local/share/goose unless the XDG variables say
    // otherwise) and "~/Library/Application Support/goose" that holds a database, in that order.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: the root when it is a ".db" file, else each of its database names below it.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // The sessions of the root's database (the root itself when it ends in ".db", else the first
    // of "sessions.db", "goose.db", "storage.db", "sessions/sessions.db" inside it) with their messages and
    // one raw blob each, newest first, and a cursor over the database file and its log; an unchanged database
    // is not read (DatabaseAdapterSupport::unchangedDatabaseBatch). No database or no session table: a
    // warning and no cursor. Holds the session rows and the message rows of
    // known sessions in memory; throws SQLiteFileReader::Error when a query fails (locked,
    // damaged or not a database).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
