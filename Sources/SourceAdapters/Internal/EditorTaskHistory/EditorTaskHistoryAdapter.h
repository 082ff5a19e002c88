#pragma once
// The adapters of editor extensions that keep one folder per agent task in their global storage of
// a Visual Studio Code family editor (Cline, Roo Code): the same code with different constants.
// Each storage folder is one read-only, beta, healthy installation. Imports incrementally: a task
// folder whose task files kept their modification times and sizes since the previous cursor is not
// read again, and its conversation is retained; the library ends as a full reread would leave it.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "AppCore/SourceAdapter.h"

namespace tolva {

// What tells one extension's adapter from another's.
struct EditorTaskHistorySource {
    SourceKind kind = SourceKind::cline;
    std::vector<std::string> extensionIDs;  // global-storage folder names, in search order
    std::string displayNameBase;            // "Cline" gives "Cline (Code)"
    std::string emptyPrefix;                // id prefix of the diagnostic of a store without tasks
    std::string emptyMessageLead;           // its text, followed by the task root's path and "."
    std::string cursorKey;
    // Streamed, a task folder whose message lists pass this many bytes gives its messages in pieces
    // while they are read (ImportBatchSink::conversationInPieces) instead of whole.
    std::size_t piecewiseListBytes = std::size_t{8} << 20;
};

class EditorTaskHistoryAdapter : public ConversationSourceAdapter {
public:
    explicit EditorTaskHistoryAdapter(EditorTaskHistorySource source);

    SourceKind kind() const override { return source_.kind; }

    // One installation per global-storage folder of the extension (VSCodeGlobalStorageSupport), or
    // the source's folder override alone; id "<kind>:<path>", named after the editor.
    std::vector<SourceInstallation> discoverInstallations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    std::vector<std::filesystem::path> searchedLocations(
        const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const override;
    // Watched for new activity: "tasks" below the root.
    std::vector<std::filesystem::path> watchedLocations(
        const SourceInstallation& installation, const AppRuntimeEnvironment& environment) const override;

    // One conversation per task folder below the installation's task root ("tasks" when present),
    // newest first; messages ordinal by ordinal within a conversation and by date across them; one
    // blob per readable task file; an info diagnostic when there is no task folder at all. The
    // cursor maps each task folder's path to its fingerprint and conversation. A task file that is
    // there but cannot be read, is past the size cap or no longer parses keeps the task's previous
    // conversation, with a warning; two task folders of one task id are two conversations, the later
    // one's id holding its folder. Throws tolva::Error when the task root or a folder below it
    // exists but cannot be listed. Cost: a walk six levels deep, four status calls per task folder,
    // and a whole read of each task file of a changed folder (SessionLogSupport::importSessionFiles).
    SourceImportBatch importBatch(const SourceInstallation& installation,
                                  const SourceImportContext& context) const override;
    // The same import, whole when no task folder has large message lists; else streamed,
    // conversations newest first, the tasks of large message lists
    // (piecewiseListBytes) in pieces as they are read, so that none is held whole: first only
    // their outlines are read with the batch (each list file read once and let go of), then each
    // is read again as it is given. One that cannot be used by then keeps its previous conversation
    // with the warning of a kept file, and is read again at the next import.
    void streamBatch(const SourceInstallation& installation, const SourceImportContext& context,
                     ImportBatchSink& sink) const override;

private:
    // The batch of importBatch; with `outlined`, the folders of large message lists give only their
    // outlines (EditorTaskHistorySupport::taskOutline) and are added to it.
    SourceImportBatch readTasks(const SourceInstallation& installation, const SourceImportContext& context,
                                std::set<std::string>* outlined) const;
    // Hands the task of an outlined folder over in pieces; false when it could not be used, with its
    // warning added to `end`.
    bool streamInPieces(const SourceInstallation& installation, const ConversationRecord& outline,
                        ImportBatchSink& sink, ImportBatchEnd& end) const;

    EditorTaskHistorySource source_;
};

}  // namespace tolva
