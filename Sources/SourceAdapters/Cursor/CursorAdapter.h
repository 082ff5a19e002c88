#pragma once
// The Cursor source, behind the `enableCursorBeta` setting: Markdown exports the user copied into
// the application's Cursor import folder, the agent projects of Cursor's global state database
// (one message-less conversation each), and the agent transcripts under ~/.cursor/projects, tied
// to those projects and their workspace folders. Read-only and beta; nothing of Cursor's is
// written.
//
// Every input is fingerprinted before it is read, and the cursor keeps what each gave: an export or
// transcript whose file did not change is not read again (its conversation is retained), and an
// unchanged state database and workspace storage are taken from the cursor. The library ends as
// after reading everything again.
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

class CursorAdapter final : public ConversationSourceAdapter {
public:
    SourceKind kind() const override { return SourceKind::cursor; }

    // With `enableCursorBeta` on, one degraded, read-only, beta installation: at the `cursor` folder
    // override (as stored) when anything exists there; without one, at the first of Cursor's data
    // folders that exists ("~/Library/Application Support/Cursor", then the configuration folder's
    // "Cursor"), else at the latter when ~/.cursor/projects exists or the import folder holds a
    // visible entry.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: the state database and the workspace folders below the root, the import
    // folder, and the agent transcripts under the home folder ("~/.cursor/projects") whatever the root.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // The exports, live projects and transcripts, one conversation per stable id (a transcript
    // replaces its project's message-less record; a further transcript of the same project keeps
    // an id of its own, "cursor:<transcript id>"). An export or transcript that is there but cannot
    // be read whole as UTF-8 text, or a state value that no longer parses, keeps what it gave before,
    // with a warning; a transcript line past the line cap is skipped with a warning. Throws when a
    // store exists but cannot be read (the library then keeps what it had): SQLiteFileReader::Error
    // for a state database that cannot be opened, read or holds no ItemTable, tolva::Error for one
    // that is a FIFO, a folder or empty, and for an import folder, transcripts folder or workspace
    // storage that cannot be listed.
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;

    // The same import streamed: once every input is gathered and each conversation has its id, each
    // goes to the sink in turn, so that the library writes them in chunks rather than holding a
    // whole batch of them.
    void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                     ImportBatchSink& sink) const override;
};

}  // namespace tolva
