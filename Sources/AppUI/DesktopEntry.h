#pragma once
// The desktop's application entries (".desktop" files, the freedesktop.org Desktop Entry format)
// as the open-in launcher needs them: read from the "applications" folders of the XDG data folders,
// found by name, and turned into a command line that opens a folder, without a shell.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// Where entries are looked for, and how their programs are found.
struct DesktopEnvironment {
    // The XDG data folders, most important first: $XDG_DATA_HOME (else ~/.local/share), then
    // $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
    std::vector<std::filesystem::path> dataFolders;
    // The folders of $PATH, in order.
    std::vector<std::filesystem::path> executableFolders;

    // The process's own environment.
    static DesktopEnvironment current();
};

struct DesktopEntry {
    std::filesystem::path file;
    std::string id;  // "org.gnome.Terminal.desktop"; a subfolder's name joined with "-"
    std::string name;
    std::string exec;  // the Exec value, its escapes undone
    std::string icon;
    std::string tryExec;
    bool hidden = false;  // Hidden=true: the entry counts as removed

    // Reads the "[Desktop Entry]" group of an application entry; none when the file is missing,
    // unreadable, too large, not of type Application or has no Exec.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file, std::string id = {});
};

// The entries of the data folders' "applications" folders, each id once: an entry in a more
// important folder hides entries of the same id in the others. In folder order, then id order.
std::vector<DesktopEntry> scanDesktopEntries(const DesktopEnvironment& environment);

// Whether the entry's program can run here: its TryExec and the Exec's program are an executable
// file, given as a path or found in an executable folder.
bool isDesktopEntryLaunchable(const DesktopEntry& entry, const DesktopEnvironment& environment);

// Whether the entry is the application of that name: its Name, its id without ".desktop", or the
// id's last dotted part, compared ignoring ASCII case ("Zed" finds "dev.zed.Zed.desktop").
bool desktopEntryHasName(const DesktopEntry& entry, std::string_view name);

// The command that opens `folder` with the entry: Exec split into arguments by its quoting rules,
// its field codes replaced (%f %F by the folder, %u %U by its file URL, %i by "--icon" and the
// icon, %c by the name, %k by the entry's file, %% by "%", the deprecated ones dropped). None for
// an Exec that cannot be split (an open quote) or names no program.
std::optional<std::vector<std::string>> desktopEntryCommand(const DesktopEntry& entry,
                                                            const std::filesystem::path& folder);

}  // namespace tolva
