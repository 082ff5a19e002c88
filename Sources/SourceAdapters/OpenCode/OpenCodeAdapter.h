#pragma once
// The OpenCode source: "opencode.db" in OpenCode's data folder (sessions, their messages and the
// parts of each message). Writable (OpenCode can continue its conversations); child sessions are
// hidden and assistant turns that ended in tool calls are marked as planning. The database is
// opened read-only in place and never written; it is read whole, unless the previous cursor shows
// it (and its write-ahead log) unchanged, in which case every conversation is retained.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class OpenCodeAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::opencode; }

    // One writable installation when anything exists at the root: the `opencode` folder override
    // as stored, else the data folder's "opencode" (~/.local/share/opencode unless XDG_DATA_HOME
    // says otherwise).
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: the root when it is a ".db" file, else "opencode.db" below it.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // Every session with its messages (the text of their text parts), newest first, one raw blob
    // of message data per session, and a cursor over the database file (the root itself when it
    // ends in ".db", else "opencode.db" inside it) and its log. An unchanged database is not read
    // (DatabaseAdapterSupport::unchangedDatabaseBatch). A missing database is a warning without
    // cursor. Parts are streamed and only their texts kept, so memory follows the messages
    // built rather than the part table; throws SQLiteFileReader::Error when a query fails.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
};

}  // namespace tolva
