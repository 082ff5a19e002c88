#include "SourceAdapters/Internal/EditorTaskHistory/EditorTaskHistoryAdapter.h"

#include <iterator>
#include <set>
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
    return readTasks(installation, context, nullptr);
}

SourceImportBatch EditorTaskHistoryAdapter::readTasks(const SourceInstallation& installation,
                                                      const SourceImportContext& context,
                                                      std::set<std::string>* outlined) const {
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
            const bool outline = outlined && EditorTaskHistorySupport::messageListBytes(taskDirectory) >=
                                                 source_.piecewiseListBytes;
            ImportedConversation task = outline
                                            ? EditorTaskHistorySupport::taskOutline(
                                                  taskDirectory, source_.kind, installation.id, &unreadable)
                                            : EditorTaskHistorySupport::importTaskDirectory(
                                                  taskDirectory, source_.kind, installation.id, &unreadable);
            if (!unreadable.file.empty()) {
                part.diagnostics.push_back(
                    SessionLogSupport::keptFileWarning(std::string(rawValue(source_.kind)) + "-file-kept-",
                                                       installation.id, unreadable.file, unreadable.reason));
                return SessionLogSupport::FileRead::kept;
            }
            if (outline) outlined->insert(taskDirectory.native());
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

void EditorTaskHistoryAdapter::streamBatch(const SourceInstallation& installation,
                                           const SourceImportContext& context, ImportBatchSink& sink) const {
    std::set<std::string> outlined;
    SourceImportBatch batch = readTasks(installation, context, &outlined);
    if (outlined.empty()) return sink.wholeBatch(std::move(batch));  // nothing large: given as ever
    const auto isOutlined = [&](const ConversationRecord& c) {
        return c.sourceFilePath && outlined.count(*c.sourceFilePath) > 0;
    };
    std::unordered_map<std::string, ImportedConversation> given;  // the whole ones, by id
    std::set<std::string> outlinedIDs;
    for (const ConversationRecord& conversation : batch.conversations) {
        if (isOutlined(conversation)) {
            outlinedIDs.insert(conversation.stableID);
        } else {
            given[conversation.stableID].conversation = conversation;
        }
    }
    for (MessageRecord& message : batch.messages) {
        auto found = given.find(message.conversationID);
        if (found != given.end()) found->second.messages.push_back(std::move(message));
    }
    std::vector<MessageRecord>().swap(batch.messages);
    ImportBatchEnd end;
    for (RawSourceBlob& blob : batch.rawBlobs) {
        if (blob.conversationID && outlinedIDs.count(*blob.conversationID)) continue;  // an outline's
        auto found = blob.conversationID ? given.find(*blob.conversationID) : given.end();
        auto& blobs = found != given.end() ? found->second.rawBlobs : end.rawBlobs;
        blobs.push_back(std::move(blob));
    }
    end.cursor = std::move(batch.cursor);
    end.diagnostics = std::move(batch.diagnostics);
    end.retainedConversationIDs = std::move(batch.retainedConversationIDs);

    for (const ConversationRecord& conversation : batch.conversations) {
        if (!isOutlined(conversation)) {
            sink.conversation(std::move(given.at(conversation.stableID)));
            continue;
        }
        if (streamInPieces(installation, conversation, sink, end)) continue;
        // Kept as stored, and read again next time: its folder's fingerprint in the cursor is one
        // that no folder has.
        end.retainedConversationIDs.insert(conversation.stableID);
        if (!end.cursor) continue;
        auto payload = parseJsonDocument(end.cursor->payloadJSON);
        Json* files =
            payload && payload->is_object() && payload->contains("files") ? &(*payload)["files"] : nullptr;
        if (!files || !files->is_object() || !files->contains(*conversation.sourceFilePath)) continue;
        Json& entry = (*files)[*conversation.sourceFilePath];
        if (entry.is_object()) entry["fingerprint"] = "";
        end.cursor->payloadJSON = AdapterSupport::jsonString(*payload).value_or("{}");
    }
    sink.finish(std::move(end));
}

bool EditorTaskHistoryAdapter::streamInPieces(const SourceInstallation& installation,
                                              const ConversationRecord& outline, ImportBatchSink& sink,
                                              ImportBatchEnd& end) const {
    const fs::path taskDirectory = *outline.sourceFilePath;
    EditorTaskHistorySupport::UnreadableTaskFile unreadable;
    sink.conversationInPieces(outline.stableID, [&](ImportBatchSink::MessagePieces& pieces) {
        return EditorTaskHistorySupport::importTaskDirectoryInPieces(
            taskDirectory, source_.kind, installation.id, outline.stableID,
            [&](std::vector<MessageRecord> piece) { pieces.messages(std::move(piece)); }, &unreadable);
    });
    if (unreadable.file.empty()) return true;
    end.diagnostics.push_back(
        SessionLogSupport::keptFileWarning(std::string(rawValue(source_.kind)) + "-file-kept-",
                                           installation.id, unreadable.file, unreadable.reason));
    return false;
}

}  // namespace tolva
