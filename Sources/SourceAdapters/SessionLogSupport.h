#pragma once
// Finding the one data folder of a source that keeps its sessions as files (Claude Code, Gemini
// CLI, GitHub Copilot CLI).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "AppCore/AppRuntimeEnvironment.h"
#include "AppCore/AppSettingsSnapshot.h"
#include "AppCore/Records.h"

namespace tolva::SessionLogSupport {

// The source's folder override as stored (untrimmed) when there is one, else `defaultFolder`,
// resolved against the home folder; absent when nothing (file or folder) exists there. An override
// naming nothing gives absent: the default is not tried in its place.
std::optional<std::filesystem::path> existingDataFolder(SourceKind kind, std::string_view defaultFolder,
                                                        const AppSettingsSnapshot& settings,
                                                        const AppRuntimeEnvironment& environment);

// The installation of such a folder: id "<kind>:<path>", writable, not beta, enabled, healthy,
// with no health message, sync time or metadata.
SourceInstallation writableInstallation(SourceKind kind, const std::filesystem::path& root, std::string displayName);

}  // namespace tolva::SessionLogSupport
