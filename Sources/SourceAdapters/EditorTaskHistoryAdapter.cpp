#include "SourceAdapters/EditorTaskHistoryAdapter.h"

#include <iterator>
#include <utility>

#include "SourceAdapters/EditorTaskHistorySupport.h"
#include "SourceAdapters/SessionLogSupport.h"
#include "SourceAdapters/VSCodeGlobalStorageSupport.h"

namespace tolva {

namespace fs = std::filesystem;

EditorTaskHistoryAdapter::EditorTaskHistoryAdapter(EditorTaskHistorySource source)
    : source_(std::move(source)) {}

std::vector<SourceInstallation> EditorTaskHistoryAdapter::discoverInstallations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    std::vector<SourceInstallation> installations;
    for (const fs::path& root : VSCodeGlobalStorageSupport::installationRoots(
             environment, settings.rootOverride(source_.kind), source_.extensionIDs)) {
        SourceInstallation installation;
        installation.id = std::string(rawValue(source_.kind)) + ":" + root.native();
        installation.kind = source_.kind;
        installation.displayName = VSCodeGlobalStorageSupport::displayName(source_.displayNameBase, root);
        installation.rootPath = root.native();
        installation.accessMode = SourceAccessMode::readOnly;
        installation.isBeta = true;
        installation.isEnabled = true;
        installation.healthStatus = SourceHealthStatus::healthy;
        installations.push_back(std::move(installation));
    }
    return installations;
}

SourceImportBatch EditorTaskHistoryAdapter::importBatch(const SourceInstallation& installation,
                                                        const SourceImportContext& context) const {
    const fs::path taskRoot = VSCodeGlobalStorageSupport::taskRoot(installation.rootPath);
    SessionLogSupport::SessionFileSource source{
        source_.cursorKey,
        source_.emptyPrefix,
        source_.emptyMessageLead + taskRoot.native() + ".",
        [&](const fs::path& taskDirectory, SourceImportBatch& part) {
            ImportedConversation task =
                EditorTaskHistorySupport::importTaskDirectory(taskDirectory, source_.kind, installation.id);
            part.conversations.push_back(std::move(task.conversation));
            std::move(task.messages.begin(), task.messages.end(), std::back_inserter(part.messages));
            std::move(task.rawBlobs.begin(), task.rawBlobs.end(), std::back_inserter(part.rawBlobs));
        },
        {},
        EditorTaskHistorySupport::taskDirectoryFingerprint};
    return SessionLogSupport::importSessionFiles(installation, context.existingCursor,
                                                 EditorTaskHistorySupport::taskDirectories(taskRoot), source);
}

}  // namespace tolva
