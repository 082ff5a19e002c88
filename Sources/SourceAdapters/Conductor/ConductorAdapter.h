#pragma once
// The Conductor source: the desktop application's "conductor.db" (sessions, the workspaces and
// repositories they run in, and session messages). Read-only and beta. The database is opened
// read-only in place and never written; it is read whole, unless the previous cursor shows it (and
// its write-ahead log) unchanged, in which case every conversation is retained.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class ConductorAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::conductor; }

    // One degraded, read-only, beta installation when anything exists at the root: the
    // `conductor` folder override as stored, else the first existing of the application's data
    // folders ("~/Library/Application Support/com.conductor.app", then the XDG data folder's).
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: "conductor.db" below the root.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // Every session with its workspace, repository and messages, newest first, and a cursor over
    // the database file and its log; an unchanged database is not read
    // (DatabaseAdapterSupport::unchangedDatabaseBatch). A missing "conductor.db" is a warning without
    // cursor; sessions without any message rows are imported as metadata with a warning. Reads the
    // message rows' needed columns only; throws SQLiteFileReader::Error when a query fails (locked,
    // damaged, not a database, or without the tables the queries name).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
