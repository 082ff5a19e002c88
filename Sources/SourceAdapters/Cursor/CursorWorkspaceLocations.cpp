/*
 * Turns the several ways Cursor records a project's folder into one local path. `decodedLocalPath`
 * handles bare text and `localPath` adds editor URI objects. `workspaceFolderPath` falls back to
 * reading a workspace file when the location is not a folder. `loadWorkspaceMap` scans the storage
 * root and keys each found path by its storage folder's name. `projectPath` picks among a live
 * project's "workspace" forms, using that map. Nothing is kept between calls.
 */
#include "SourceAdapters/Cursor/CursorWorkspaceLocations.h"

#include "Platform/FileURI.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "SourceAdapters/Support/AdapterSupport.h"
#include "SourceAdapters/Support/FileScanner.h"

namespace tolva::CursorWorkspaceLocations {

namespace fs = std::filesystem;

namespace {

// The returned pointer refers into `value` and lives as long as it does; absent or non-string
// values give null, so callers can chain lookups without checking types first.
const std::string* textOf(const Json* value) {
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Only objects are searched; for an array or a scalar this returns null rather than asking
// jsonMember.
const Json* member(const Json& object, std::string_view key) {
    return object.is_object() ? jsonMember(object, key) : nullptr;
}

// The first folder of a workspace file: each folder object's "path", then its "uri".
std::optional<std::string> firstWorkspaceFolder(const Json& workspaceFile) {
    const Json* folders = member(workspaceFile, "folders");
    if (!folders || !folders->is_array()) return std::nullopt;
    for (const Json& folder : *folders) {
        // Non-object entries are passed over, so folders [3, {"path":"/a"}] gives "/a".
        if (!folder.is_object()) continue;
        // Within one folder "path" is preferred to "uri"; a folder with neither usable moves on to
        // the next folder rather than ending the search.
        if (auto path = localPath(member(folder, "path"))) return path;
        if (auto path = localPath(member(folder, "uri"))) return path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> decodedLocalPath(std::string_view text) {
    std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return std::nullopt;
    // An absolute path is kept as it stands after trimming, with no URI decoding: " /Users/me "
    // gives "/Users/me".
    if (trimmed.starts_with('/')) return trimmed;
    return FileURI::localPath(trimmed);
}

std::optional<std::string> localPath(const Json* value) {
    if (!value) return std::nullopt;
    if (const std::string* text = textOf(value)) return decodedLocalPath(*text);
    if (!value->is_object()) return std::nullopt;
    // A non-blank fsPath is taken before the scheme is looked at, so it wins even for a non-"file"
    // scheme.
    if (const std::string* fsPath = textOf(member(*value, "fsPath")); fsPath && !text::isBlank(*fsPath)) {
        return text::trimmed(*fsPath);
    }
    // A missing or empty scheme counts as "file".
    if (const std::string* scheme = textOf(member(*value, "scheme"));
        scheme && !scheme->empty() && *scheme != "file") {
        return std::nullopt;
    }
    if (const std::string* path = textOf(member(*value, "path"))) return decodedLocalPath(*path);
    return std::nullopt;
}

std::optional<std::string> workspaceFolderPath(const Json* value, std::vector<fs::path>* filesRead) {
    auto path = localPath(value);
    if (!path) return std::nullopt;
    // An existing folder is returned without reading anything.
    if (files::status(*path).isDirectory) return path;
    // The path is recorded before the load is tried, so it is listed even when it is missing or
    // does not parse.
    if (filesRead) filesRead->emplace_back(*path);
    const auto workspaceFile = AdapterSupport::loadJSONObject(*path);
    if (!workspaceFile) return std::nullopt;
    return firstWorkspaceFolder(*workspaceFile);
}

WorkspaceMap loadWorkspaceMap(const fs::path& workspaceStorageRoot, std::vector<fs::path>* filesRead) {
    WorkspaceMap map;
    const auto found = FileScanner::recursiveFiles(
        workspaceStorageRoot, [](const fs::path& file) { return file.filename() == "workspace.json"; });
    for (const fs::path& file : found) {
        if (filesRead) filesRead->push_back(file);
        const auto object = AdapterSupport::loadJSONObject(file);
        if (!object) continue;
        // The three forms are tried in order: "folder", then "configuration", then "workspace"
        // read as a workspace file.
        auto path = localPath(member(*object, "folder"));
        if (!path) path = localPath(member(*object, "configuration"));
        if (!path) path = workspaceFolderPath(member(*object, "workspace"), filesRead);
        if (!path) continue;
        // Keyed by the folder holding workspace.json: ".../workspaceStorage/abc/workspace.json"
        // gives "abc". Because operator[] is used, a later file with the same folder name replaces
        // an earlier one.
        map[paths::lastComponent(paths::deletingLastComponent(file.string()))] = std::move(*path);
    }
    return map;
}

std::optional<std::string> projectPath(const Json& project, const WorkspaceMap& workspaceMap) {
    const Json* workspace = member(project, "workspace");
    if (!workspace) return std::nullopt;
    // A text is looked up first as a storage folder name, and only when that misses is it read as
    // a location.
    if (const std::string* text = textOf(workspace)) {
        if (auto found = workspaceMap.find(*text); found != workspaceMap.end()) return found->second;
        return localPath(workspace);
    }
    if (!workspace->is_object()) return std::nullopt;
    if (auto path = localPath(member(*workspace, "uri"))) return path;
    if (const std::string* id = textOf(member(*workspace, "id"))) {
        if (auto found = workspaceMap.find(*id); found != workspaceMap.end()) return found->second;
    }
    // The files read here are not reported, since no list is passed.
    if (auto path = workspaceFolderPath(member(*workspace, "workspace"))) return path;
    return localPath(member(*workspace, "path"));
}

}  // namespace tolva::CursorWorkspaceLocations
