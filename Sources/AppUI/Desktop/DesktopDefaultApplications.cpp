/*
 * Picks default applications from parsed desktop entries. The mimeapps.list files are read in
 * priority order, and the first listed entry that can be launched here wins. The file manager and
 * the terminal fall back to the first displayable, launchable entry of their category. The
 * terminal first tries to match the program behind x-terminal-emulator.
 */
#include "AppUI/Desktop/DesktopDefaultApplications.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace tolva {
namespace {

namespace fs = std::filesystem;

bool hasCategory(const DesktopEntry& entry, std::string_view category) {
    return std::find(entry.categories.begin(), entry.categories.end(), category) != entry.categories.end();
}

// The first entry of the category that can run here and is meant to be offered.
std::optional<DesktopEntry> firstOfCategory(std::string_view category,
                                            const std::vector<DesktopEntry>& entries,
                                            const DesktopEnvironment& environment) {
    for (const DesktopEntry& entry : entries) {
        // NoDisplay entries are skipped only in this category fallback; an entry named in
        // mimeapps.list is taken even when hidden.
        if (!entry.noDisplay && hasCategory(entry, category) && isDesktopEntryLaunchable(entry, environment))
            return entry;
    }
    return std::nullopt;
}

// The mimeapps.list files, most important first.
std::vector<fs::path> associationLists(const DesktopEnvironment& environment) {
    // Config folders come before data folders, and within each folder the desktop-specific lists
    // come before the generic one. For example, desktop "D" gives D-mimeapps.list, then
    // mimeapps.list.
    std::vector<fs::path> folders = environment.configFolders;
    for (const fs::path& data : environment.dataFolders) folders.push_back(data / "applications");
    std::vector<fs::path> lists;
    for (const fs::path& folder : folders) {
        for (const std::string& desktop : environment.currentDesktops)
            lists.push_back(folder / (desktop + "-mimeapps.list"));
        lists.push_back(folder / "mimeapps.list");
    }
    return lists;
}

fs::path canonicalOrSelf(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // A path that cannot be resolved, such as a missing file, is compared as given.
    return error ? path : resolved;
}

}  // namespace

std::optional<DesktopEntry> defaultApplicationEntry(std::string_view mimeType,
                                                    const std::vector<DesktopEntry>& entries,
                                                    const DesktopEnvironment& environment) {
    for (const fs::path& list : associationLists(environment)) {
        const auto group = readDesktopFileGroup(list, "Default Applications");
        // A missing or unreadable list, or one without the group or the type, passes on to the
        // next list.
        if (!group) continue;
        const auto found = group->find(mimeType);
        if (found == group->end()) continue;
        // Within one list the ids are tried in order, and an id with no launchable entry gives way
        // to the next one before any later list is read.
        for (const std::string& id : desktopFileList(found->second)) {
            for (const DesktopEntry& entry : entries) {
                if (entry.id == id && isDesktopEntryLaunchable(entry, environment)) return entry;
            }
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> defaultFileManager(const std::vector<DesktopEntry>& entries,
                                               const DesktopEnvironment& environment) {
    if (auto entry = defaultApplicationEntry("inode/directory", entries, environment)) return entry;
    return firstOfCategory("FileManager", entries, environment);
}

std::optional<DesktopEntry> defaultTerminal(const std::vector<DesktopEntry>& entries,
                                            const DesktopEnvironment& environment) {
    if (const auto chosen = findProgram("x-terminal-emulator", environment)) {
        // Both sides are resolved, so links on either side compare as the files they point to.
        std::string target = canonicalOrSelf(*chosen).string();
        // The 8 characters of ".wrapper" are cut, so "/usr/bin/foo.wrapper" matches an entry that
        // runs "/usr/bin/foo".
        if (target.ends_with(".wrapper")) target.resize(target.size() - 8);
        for (const DesktopEntry& entry : entries) {
            if (!hasCategory(entry, "TerminalEmulator")) continue;
            const auto program = desktopEntryProgram(entry, environment);
            if (program && canonicalOrSelf(*program).string() == target) return entry;
        }
        // When no terminal entry runs that program, an entry is made from the program itself, with
        // a generic name and a theme icon.
        if (auto entry = DesktopEntry::program(*chosen)) {
            entry->name = "Terminal";
            entry->icon = "utilities-terminal";
            return entry;
        }
    }
    // Reached when x-terminal-emulator is not found, or when no entry can be made from it.
    return firstOfCategory("TerminalEmulator", entries, environment);
}

}  // namespace tolva
