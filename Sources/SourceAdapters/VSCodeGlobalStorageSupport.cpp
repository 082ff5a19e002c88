/*
 * Lists the extension storage folders under macOS Application Support for each known editor folder
 * and extension ID. installationRoots keeps the existing ones, or only an explicit override.
 * displayName labels a root with the editor folder that follows "Application Support". taskRoot
 * prefers a "tasks" subfolder.
 */
#include "SourceAdapters/VSCodeGlobalStorageSupport.h"

#include <algorithm>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva::VSCodeGlobalStorageSupport {

namespace fs = std::filesystem;

namespace {

bool existsAt(const fs::path& path) { return files::status(path).exists; }

}  // namespace

std::vector<fs::path> storageFolders(const AppRuntimeEnvironment& environment,
                                     const std::vector<std::string>& extensionIDs) {
    std::vector<fs::path> folders;
    const std::string applicationSupport =
        paths::join(paths::join(environment.homeDirectory.native(), "Library"), "Application Support");
    for (std::string_view editor : appDirectories) {
        const std::string globalStorage =
            paths::join(paths::join(paths::join(applicationSupport, editor), "User"), "globalStorage");
        for (const std::string& extensionID : extensionIDs) folders.emplace_back(paths::join(globalStorage, extensionID));
    }
    return folders;
}

// A non-blank override is the only root considered, and yields nothing when it does not exist. A
// blank one counts as absent.
std::vector<fs::path> installationRoots(const AppRuntimeEnvironment& environment,
                                        const std::optional<std::string>& override,
                                        const std::vector<std::string>& extensionIDs) {
    if (override && !text::isBlank(*override)) {
        fs::path root = environment.resolving(*override);
        if (!existsAt(root)) return {};
        return {std::move(root)};
    }
    std::vector<std::string> roots;
    for (fs::path& root : storageFolders(environment, extensionIDs)) {
        if (existsAt(root)) roots.push_back(std::move(root).native());
    }
    // Sorting and then removing adjacent repeats gives a stable order with each folder once.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return {roots.begin(), roots.end()};
}

// The editor is the first component after the marker. For example, ".../Application
// Support/Code/User/globalStorage/x" gives "base (Code)". A path without the marker keeps the
// plain base name.
std::string displayName(std::string_view base, const fs::path& rootURL) {
    static constexpr std::string_view marker = "/Application Support/";
    const std::string_view path = rootURL.native();
    const std::size_t found = path.find(marker);
    if (found == std::string_view::npos) return std::string(base);
    std::string_view rest = path.substr(found + marker.size());
    // When the rest is empty or all slashes, find_first_not_of gives npos. Clamping it to the size
    // then empties the view instead of overrunning it.
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    // With no further "/", the whole remainder is the editor name.
    const std::string_view editor = rest.substr(0, rest.find('/'));
    if (editor.empty()) return std::string(base);
    return std::string(base) + " (" + std::string(editor) + ")";
}

// Falls back to the root itself when there is no "tasks" entry.
fs::path taskRoot(const fs::path& root) {
    fs::path tasks = paths::join(root.native(), "tasks");
    return existsAt(tasks) ? tasks : root;
}

}  // namespace tolva::VSCodeGlobalStorageSupport
