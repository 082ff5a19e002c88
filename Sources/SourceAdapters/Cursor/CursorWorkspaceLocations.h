#pragma once
// Where Cursor's workspaces lie on disk. Cursor names a project's folder in several ways: each
// per-workspace storage folder holds a "workspace.json" naming a folder, a configuration or a
// workspace file; a live project names a storage folder, a URI or an editor URI object. These
// operations turn all of them into one local folder path. Pure functions of their arguments and of
// the files they read; nothing is written, nothing throws.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json.h"

namespace tolva::CursorWorkspaceLocations {

// Workspace storage folder name → local folder path.
using WorkspaceMap = std::map<std::string, std::string>;

// A trimmed text that begins with "/" as it stands, else the path of a "file" URI; absent for
// blank text, another scheme or a URI that does not parse.
std::optional<std::string> decodedLocalPath(std::string_view text);

// A location value: a text as above; an editor URI object by its non-blank "fsPath" (trimmed,
// whatever the scheme), else by its "path" unless its "scheme" names something other than "file".
std::optional<std::string> localPath(const Json* value);

// localPath of the value when the file system reports it a folder; otherwise the file there read
// as a workspace file, whose first folder object with a usable "path" (else "uri") gives the path.
// Each workspace file read is added to `filesRead` when given.
std::optional<std::string> workspaceFolderPath(const Json* value,
                                               std::vector<std::filesystem::path>* filesRead = nullptr);

// Every "workspace.json" below the storage root (any depth, in path order; a later folder of the
// same name replaces an earlier one), keyed by the name of its folder. Files that cannot be read or
// parsed, or name no path, are left out. The files read (workspace.json files and the workspace
// files they name) are added to `filesRead` when given.
WorkspaceMap loadWorkspaceMap(const std::filesystem::path& workspaceStorageRoot,
                              std::vector<std::filesystem::path>* filesRead = nullptr);

// The local folder of a live project object from its "workspace" value: a storage folder name in
// the map or a location text; or an object's "uri", else its "id" in the map, else its
// "workspace" as a workspace folder, else its "path".
std::optional<std::string> projectPath(const Json& project, const WorkspaceMap& workspaceMap);

}  // namespace tolva::CursorWorkspaceLocations
