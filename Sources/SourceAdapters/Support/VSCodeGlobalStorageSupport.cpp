/*
 * Finds the extension storage folders of editor installations. storageFolders pairs each editor
 * user-data folder with each extension ID; the folders come from the macOS application-support
 * folder, the config home and the remote server's data folder. installationRoots keeps those that
 * exist, or only an explicit override. displayName labels a root with its editor's folder name.
 * taskRoot picks the "tasks" subfolder when there is one.
 */
#include "SourceAdapters/Internal/Support/VSCodeGlobalStorageSupport.h"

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
    std::vector<std::string> userDataFolders;
    const std::string mac = environment.macApplicationSupportDirectory().native();
    // Candidates are built without checking existence; installationRoots filters them.
    for (std::string_view editor : appDirectories) userDataFolders.push_back(paths::join(mac, editor));
    for (std::string_view editor : configDirectories)
        userDataFolders.push_back(paths::join(environment.configHomeDirectory.native(), editor));
    userDataFolders.push_back(paths::join(environment.homeDirectory.native(), ".vscode-server/data"));

    std::vector<fs::path> folders;
    for (const std::string& userData : userDataFolders) {
        const std::string globalStorage = paths::join(paths::join(userData, "User"), "globalStorage");
        for (const std::string& extensionID : extensionIDs)
            folders.emplace_back(paths::join(globalStorage, extensionID));
    }
    return folders;
}

// A non-blank override replaces discovery entirely and yields that one resolved path, or nothing
// when it does not exist. A blank override counts as absent.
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
    // Sorting and then removing adjacent equal strings collapses a folder reached from two bases
    // into one entry, and gives a stable order.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return {roots.begin(), roots.end()};
}

// Uses the folder just above "/User/globalStorage/" as the editor name. For example,
// "/h/.config/Code/User/globalStorage/x" gives "base (Code)". For a remote root
// "/h/.vscode-server/data/User/globalStorage/x", the "data" step moves up to ".vscode-server".
std::string displayName(std::string_view base, const fs::path& rootURL) {
    static constexpr std::string_view marker = "/User/globalStorage/";
    const std::string_view path = rootURL.native();
    const std::size_t found = path.find(marker);
    if (found == std::string_view::npos) return std::string(base);
    const std::string_view editorFolder = path.substr(0, found);
    std::string editor = paths::lastComponent(editorFolder);
    // A remote server keeps its user data in "data" inside its own folder.
    if (editor == "data") editor = paths::lastComponent(paths::deletingLastComponent(editorFolder));
    // A root with no usable name before the marker keeps the plain base name.
    if (editor.empty() || editor == "/") return std::string(base);
    return std::string(base) + " (" + editor + ")";
}

// Falls back to the root itself when it has no "tasks" entry.
fs::path taskRoot(const fs::path& root) {
    fs::path tasks = paths::join(root.native(), "tasks");
    return existsAt(tasks) ? tasks : root;
}

}  // namespace tolva::VSCodeGlobalStorageSupport
