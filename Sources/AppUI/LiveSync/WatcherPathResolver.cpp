#include "AppUI/LiveSync/WatcherPathResolver.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "AppCore/ToolDataFolders.h"
#include "Platform/FileURI.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"
#include "SourceAdapters/ClaudeChatsAdapter.h"

namespace tolva::WatcherPathResolver {
namespace {

// An absolute path named by the text: the text itself when it starts with "/", the decoded path
// of a file URL; nothing for anything else. A zero byte cannot be part of a path: the file system
// would see a different, shorter one.
std::optional<std::string> normalizedPath(const std::string& text) {
    std::optional<std::string> path;
    if (text.starts_with('/')) {
        path = text;
    } else {
        path = FileURI::localPath(text);
    }
    if (!path || !path->starts_with('/') || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

void collectPathLikeStrings(const Json& value, std::set<std::string>& found) {
    auto add = [&](const std::string& text) {
        if (auto path = normalizedPath(text)) found.insert(std::move(*path));
    };
    if (value.is_string()) {
        add(value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        for (const auto& element : value) collectPathLikeStrings(element, found);
    } else if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            add(name);
            collectPathLikeStrings(member, found);
        }
    }
}

bool isFolder(const std::string& path) { return files::status(path).isDirectory; }

// The location itself when it is a folder, else its immediate parent when that is one.
std::optional<std::string> watchDirectory(const std::string& location) {
    if (isFolder(location)) return paths::removingTrailingSlashes(location);
    std::string parent = paths::deletingLastComponent(paths::removingTrailingSlashes(location));
    if (!parent.empty() && isFolder(parent)) return paths::removingTrailingSlashes(parent);
    return std::nullopt;
}

void addWatchDirectories(const std::vector<std::string>& locations, std::set<std::string>& folders) {
    for (const auto& location : locations) {
        if (!location.starts_with('/')) continue;
        if (auto folder = watchDirectory(location)) folders.insert(std::move(*folder));
    }
}

std::vector<std::string> pathsInCursorPayload(const std::string& payload) {
    std::optional<Json> parsed = parseJsonDocument(payload);
    if (!parsed) return {};
    std::set<std::string> found;
    collectPathLikeStrings(*parsed, found);
    return {found.begin(), found.end()};
}

// Where each source's new activity appears below its root, before any cursor names it.
std::vector<std::string> fallbackLocations(const SourceInstallation& installation,
                                           const AppRuntimeEnvironment& environment) {
    const std::string& root = installation.rootPath;
    // A relative root would name places relative to the working folder: nothing below it counts.
    auto below = [&](std::initializer_list<std::string_view> components) {
        if (!root.starts_with('/')) return std::string();
        std::string path = root;
        for (auto component : components) path = paths::join(path, component);
        return path;
    };
    bool rootIsDatabaseFile = paths::extension(root) == "db";
    switch (installation.kind) {
        case SourceKind::codex:
            return {root};
        case SourceKind::claude: {
            // The desktop application's session files name a session's title and folder. Only the
            // folder itself is watched: the application's own folder changes all the time.
            std::vector<std::string> locations = {below({"projects"}), below({"history.jsonl"})};
            for (const auto& folder : ToolDataFolders::claudeApp(environment)) {
                std::string sessions = paths::join(folder.native(), "claude-code-sessions");
                if (isFolder(sessions)) locations.push_back(std::move(sessions));
            }
            return locations;
        }
        case SourceKind::gemini:
            return {below({"tmp"})};
        case SourceKind::copilot:
            return {below({"session-state"})};
        case SourceKind::opencode:
            return {rootIsDatabaseFile ? root : below({"opencode.db"})};
        case SourceKind::conductor:
            return {below({"conductor.db"})};
        case SourceKind::goose:
            if (rootIsDatabaseFile) return {root};
            return {below({"sessions.db"}), below({"goose.db"}), below({"storage.db"}),
                    below({"sessions", "sessions.db"})};
        case SourceKind::cline:
        case SourceKind::rooCode:
            return {below({"tasks"})};
        case SourceKind::cursor:
            // Agent transcripts live under the home folder, whatever the root.
            return {below({"User", "globalStorage", "state.vscdb"}), below({"User", "workspaceStorage"}),
                    environment.cursorImportDirectory.string(),
                    paths::join(paths::join(environment.homeDirectory.string(), ".cursor"), "projects")};
        case SourceKind::claudeDesktop:
            return {below({"IndexedDB", ClaudeChatsAdapter::originDirectoryName})};
        case SourceKind::aider:
        case SourceKind::chatgpt:
        case SourceKind::claudeChats:
            return {};
    }
    return {};
}

}  // namespace

std::set<std::string> paths(const SourceInstallation& installation, const std::optional<ImportCursor>& cursor,
                            const AppRuntimeEnvironment& environment) {
    std::set<std::string> folders;
    if (cursor) addWatchDirectories(pathsInCursorPayload(cursor->payloadJSON), folders);
    addWatchDirectories(fallbackLocations(installation, environment), folders);
    return folders;
}

}  // namespace tolva::WatcherPathResolver
