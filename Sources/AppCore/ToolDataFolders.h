#pragma once
// Where other desktop applications keep their data: on a Mac-shaped home in "Library/Application
// Support", on Linux in the XDG configuration folder (Electron applications) or data folder (apps
// named by their reversed-domain identifier). Lists come Mac location first, so a Mac-shaped home
// reads as before. Pure but for `preferred`, which only tests for existence.
#include <filesystem>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"

namespace tolva::ToolDataFolders {

// "Library/Application Support/<name>", then "<config home>/<linuxName>".
std::vector<std::filesystem::path> configFolders(const AppRuntimeEnvironment& environment,
                                                 std::string_view name, std::string_view linuxName);

// "Library/Application Support/<name>", then "<data home>/<name>".
std::vector<std::filesystem::path> dataFolders(const AppRuntimeEnvironment& environment,
                                               std::string_view name);

// The Claude desktop application's data folders: its drafts, web-chat cache, Claude Code sessions
// and skills lie in them.
std::vector<std::filesystem::path> claudeApp(const AppRuntimeEnvironment& environment);

// The first folder at which anything exists; the last (the Linux one) when none does, since that is
// where the application would make it on this system.
std::filesystem::path preferred(const std::vector<std::filesystem::path>& folders);

}  // namespace tolva::ToolDataFolders
