#pragma once
// Where editors of the Visual Studio Code family keep an extension's private global storage: the
// editor's user-data folder, then "User", "globalStorage" and the extension identifier. The user-data
// folders are those under "~/Library/Application Support" on a Mac-shaped home, those of the XDG
// configuration folder on Linux, and the remote server's "~/.vscode-server/data". The Cline and Roo
// Code adapters find their installations here. Existence tests only: nothing is opened, written or
// cached, and nothing throws.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"

namespace tolva::VSCodeGlobalStorageSupport {

// The editors' user-data folder names searched under "~/Library/Application Support", in order.
inline constexpr std::array<std::string_view, 5> appDirectories = {"Code", "Code - Insiders", "Cursor",
                                                                   "Windsurf", "VSCodium"};
// The same under the XDG configuration folder, in order.
inline constexpr std::array<std::string_view, 6> configDirectories = {
    "Code", "Code - Insiders", "Code - OSS", "VSCodium", "Cursor", "Windsurf"};

// Every editor's global-storage folder of each extension, in search order (the user-data folders as
// above, Mac-shaped ones first; then extensions), whether it exists or not. Pure.
std::vector<std::filesystem::path> storageFolders(const AppRuntimeEnvironment& environment,
                                                  const std::vector<std::string>& extensionIDs);

// With an override that is not blank after trimming: that folder (as stored, "~/" resolved against
// the environment's home) when anything exists there, else nothing; the editors are not searched.
// Otherwise every editor's global-storage folder of each extension identifier that exists. Each
// location once, sorted by path text in byte order (so "Code - Insiders" comes before "Code").
std::vector<std::filesystem::path> installationRoots(const AppRuntimeEnvironment& environment,
                                                     const std::optional<std::string>& override,
                                                     const std::vector<std::string>& extensionIDs);

// "<base> (<editor folder>)", the editor folder being the path component before
// "/User/globalStorage/" (for the remote server's "data" folder, the server's folder above it); the
// base alone when the path holds no such component.
std::string displayName(std::string_view base, const std::filesystem::path& rootURL);

// The root's "tasks" entry when anything exists there, else the root itself.
std::filesystem::path taskRoot(const std::filesystem::path& root);

}  // namespace tolva::VSCodeGlobalStorageSupport
