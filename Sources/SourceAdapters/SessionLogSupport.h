#pragma once
// What the adapters of sources that keep their sessions as files share (Claude Code, Aider,
// Gemini CLI, GitHub Copilot CLI): finding a source's one data folder and finishing a batch of a
// store that is reread whole at every import.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/ImportValues.h"

namespace tolva::SessionLogSupport {

// The source's folder override as stored (untrimmed) when there is one, else `defaultFolder`,
// resolved against the home folder; absent when nothing (file or folder) exists there. An override
// naming nothing gives absent: the default is not tried in its place.
std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment);

// The installation of such a folder: id "<kind>:<path>", writable, not beta, enabled, healthy,
// with no health message, sync time or metadata.
SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root,
                                        std::string displayName);

// The text of the first message whose role is `user`; absent when there is none.
std::optional<std::string> firstUserText(const std::vector<MessageRecord>& messages);

// Ends the batch of a store that is reread whole: when it holds no conversation, one info
// diagnostic "<emptyPrefix><installation id>" with `emptyMessage`; conversations newest first and
// messages in conversation order; a cursor of `cursorKey` over `files` (fingerprints with sizes),
// all dated now. The stores' paths in the cursor tell the watcher where to look.
void finishRereadBatch(SourceImportBatch& batch, std::string_view emptyPrefix, std::string emptyMessage,
                       std::string_view cursorKey, const std::vector<std::filesystem::path>& files);

}  // namespace tolva::SessionLogSupport
