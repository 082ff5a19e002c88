#include "SourceAdapters/WatcherPathResolver.h"

#include <vector>

#include "Platform/FileURI.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"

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

// The places the source's adapter names, as texts.
std::vector<std::string> adapterLocations(const SourceAdapterRegistry& registry,
                                          const SourceInstallation& installation,
                                          const AppRuntimeEnvironment& environment) {
    std::vector<std::string> locations;
    for (const auto& adapter : registry.adapters()) {
        if (adapter->kind() != installation.kind) continue;
        for (const auto& location : adapter->watchedLocations(installation, environment)) {
            locations.push_back(location.string());
        }
        break;
    }
    return locations;
}

}  // namespace

std::set<std::string> paths(const SourceAdapterRegistry& registry, const SourceInstallation& installation,
                            const std::optional<ImportCursor>& cursor,
                            const AppRuntimeEnvironment& environment) {
    std::set<std::string> folders;
    if (cursor) addWatchDirectories(pathsInCursorPayload(cursor->payloadJSON), folders);
    addWatchDirectories(adapterLocations(registry, installation, environment), folders);
    return folders;
}

std::set<std::string> paths(const SourceInstallation& installation, const std::optional<ImportCursor>& cursor,
                            const AppRuntimeEnvironment& environment) {
    // Adapters are stateless: one list serves every call.
    static const SourceAdapterRegistry registry;
    return paths(registry, installation, cursor, environment);
}

}  // namespace tolva::WatcherPathResolver
