#include "SourceAdapters/Internal/EditorTaskHistory/EditorTaskHistoryAdapter.h"

#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Platform/WorkerPool.h"
#include "SourceAdapters/EditorTaskHistory/EditorTaskHistorySupport.h"
#include "SourceAdapters/Internal/Support/SessionLogSupport.h"
#include "SourceAdapters/Internal/Support/VSCodeGlobalStorageSupport.h"
#include "SourceAdapters/Support/AdapterSupport.h"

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

std::vector<std::filesystem::path> EditorTaskHistoryAdapter::searchedLocations(
    const AppSettingsSnapshot& settings, const AppRuntimeEnvironment& environment) const {
    // Without defaults of its own: the override alone, or nothing.
    auto locations = AdapterSupport::overrideOrDefaultLocations(settings, environment, source_.kind, {});
    return locations.empty() ? VSCodeGlobalStorageSupport::storageFolders(environment, source_.extensionIDs)
                             : locations;
}

std::vector<std::filesystem::path> EditorTaskHistoryAdapter::watchedLocations(
    const SourceInstallation& installation, const AppRuntimeEnvironment&) const {
    return {AdapterSupport::belowAbsoluteRoot(installation.rootPath, {"tasks"})};
}

SourceImportBatch EditorTaskHistoryAdapter::importBatch(const SourceInstallation& installation,
                                                        const SourceImportContext& context) const {
    const fs::path taskRoot = VSCodeGlobalStorageSupport::taskRoot(installation.rootPath);
    const std::vector<fs::path> taskDirectories = EditorTaskHistorySupport::taskDirectories(taskRoot);
    // Four status calls a folder, for thousands of folders when nothing changed: taken side by side,
    // all before any folder is read.
    std::vector<std::string> fingerprints(taskDirectories.size());
    runSideBySide(taskDirectories.size(), [&](std::size_t i) {
        fingerprints[i] = EditorTaskHistorySupport::taskDirectoryFingerprint(taskDirectories[i]);
    });
    std::unordered_map<std::string_view, std::string_view> fingerprintOf;
    for (std::size_t i = 0; i < taskDirectories.size(); ++i) {
        fingerprintOf.emplace(taskDirectories[i].native(), fingerprints[i]);
    }

    SessionLogSupport::SessionFileSource source{
        source_.cursorKey,
        source_.emptyPrefix,
        source_.emptyMessageLead + taskRoot.native() + ".",
        [&](const fs::path& taskDirectory, SourceImportBatch& part) {
            EditorTaskHistorySupport::UnreadableTaskFile unreadable;
            ImportedConversation task = EditorTaskHistorySupport::importTaskDirectory(
                taskDirectory, source_.kind, installation.id, &unreadable);
            if (!unreadable.file.empty()) {
                part.diagnostics.push_back(
                    SessionLogSupport::keptFileWarning(std::string(rawValue(source_.kind)) + "-file-kept-",
                                                       installation.id, unreadable.file, unreadable.reason));
                return SessionLogSupport::FileRead::kept;
            }
            part.conversations.push_back(std::move(task.conversation));
            if (part.messages.empty()) {
                part.messages = std::move(task.messages);
            } else {
                std::move(task.messages.begin(), task.messages.end(), std::back_inserter(part.messages));
            }
            std::move(task.rawBlobs.begin(), task.rawBlobs.end(), std::back_inserter(part.rawBlobs));
            return SessionLogSupport::FileRead::read;
        },
        {},
        [&](const fs::path& taskDirectory) { return std::string(fingerprintOf.at(taskDirectory.native())); },
        [&](const std::string& conversationID, const fs::path& taskDirectory) {
            return EditorTaskHistorySupport::distinctConversationID(source_.kind, conversationID,
                                                                    taskDirectory);
        },
        [&](SourceImportBatch& part, const std::string& conversationID, const std::string& distinct) {
            EditorTaskHistorySupport::moveToConversation(part, source_.kind, conversationID, distinct);
        }};
    return SessionLogSupport::importSessionFiles(installation, context.existingCursor, taskDirectories,
                                                 source);
}

}  // namespace tolva
