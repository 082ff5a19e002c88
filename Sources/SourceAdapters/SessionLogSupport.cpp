/*
 * Shared steps for adapters whose stores are reread whole at each import. At discovery,
 * `existingDataFolder` finds the root and `writableInstallation` turns it into an installation
 * record. While building a batch, `firstUserText` picks a conversation's opening user text. At the
 * end, `finishRereadBatch` adds the empty-store diagnostic, sorts, and sets the cursor.
 */
#include "SourceAdapters/SessionLogSupport.h"

#include <algorithm>

#include "Platform/Files.h"
#include "SourceAdapters/AdapterSupport.h"
#include "SourceAdapters/WebChatSupport.h"

namespace tolva::SessionLogSupport {

std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment) {
    const auto override = settings.rootOverride(kind);
    std::filesystem::path root =
        environment.resolving(override ? std::string_view(*override) : defaultFolder);
    if (!files::status(root).exists) return std::nullopt;
    return root;
}

SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root,
                                        std::string displayName) {
    SourceInstallation installation;
    // The id depends only on the kind and path, so the same folder found again gets the same id.
    installation.id = std::string(rawValue(kind)) + ":" + root.string();
    installation.kind = kind;
    installation.displayName = std::move(displayName);
    installation.rootPath = root.string();
    installation.accessMode = SourceAccessMode::writable;
    installation.isBeta = false;
    installation.isEnabled = true;
    installation.healthStatus = SourceHealthStatus::healthy;
    return installation;
}

std::optional<std::string> firstUserText(const std::vector<MessageRecord>& messages) {
    // "First" means first in the vector's order, so callers should pass messages already in
    // conversation order.
    const auto first = std::find_if(messages.begin(), messages.end(), [](const MessageRecord& message) {
        return message.role == ConversationRole::user;
    });
    if (first == messages.end()) return std::nullopt;
    return first->text;
}

void finishRereadBatch(SourceImportBatch& batch, std::string_view emptyPrefix, std::string emptyMessage,
                       std::string_view cursorKey, const std::vector<std::filesystem::path>& files) {
    const std::string& installationID = batch.installation.id;
    // A single timestamp dates both the diagnostic and the cursor, so they always agree.
    const Date now = currentDate();
    if (batch.conversations.empty()) {
        batch.diagnostics.push_back({std::string(emptyPrefix) + installationID, installationID,
                                     DiagnosticSeverity::info, std::move(emptyMessage), now});
    }
    // Sorting here lets adapters append conversations and messages in whatever order they read
    // them.
    AdapterSupport::sortConversationsNewestFirst(batch.conversations);
    AdapterSupport::sortMessagesInConversationOrder(batch.messages);
    // The fingerprints of `files` let the next import and the watcher notice a change in any of
    // them.
    batch.cursor =
        ImportCursor{installationID, std::string(cursorKey), WebChatSupport::fingerprint(files), now};
}

}  // namespace tolva::SessionLogSupport
