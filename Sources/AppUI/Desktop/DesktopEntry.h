#pragma once
// The desktop's application entries (".desktop" files, the freedesktop.org Desktop Entry format)
// as the open-in launcher needs them: read from the "applications" folders of the XDG data folders,
// found by name, and turned into a command line that opens a folder, without a shell.
#include <filesystem>
#include <functional>
#include <map>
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
    // The XDG configuration folders, most important first: $XDG_CONFIG_HOME (else ~/.config), then
    // $XDG_CONFIG_DIRS (else /etc/xdg).
    std::vector<std::filesystem::path> configFolders;
    // The names of $XDG_CURRENT_DESKTOP, lower-cased, in order ("ubuntu", "gnome").
    std::vector<std::string> currentDesktops;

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
    std::vector<std::string> categories;  // Categories, in order
    std::vector<std::string> mimeTypes;   // MimeType, in order
    bool hidden = false;                  // Hidden=true: the entry counts as removed
    bool noDisplay = false;               // NoDisplay=true: a helper, not offered in menus

    // Reads the "[Desktop Entry]" group of an application entry; none when the file is missing,
    // unreadable, too large, not of type Application or has no Exec.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file, std::string id = {});
    // A program standing for its application (the system's default terminal, a link to one):
    // an entry whose Exec is that program alone; none when it is not an executable file.
    static std::optional<DesktopEntry> program(const std::filesystem::path& file);
};

// The keys and values of one group of a file in the format (its escapes undone, translations left
// out); none when the file is missing, unreadable or too large. A group that is absent is empty.
using DesktopFileGroup = std::map<std::string, std::string, std::less<>>;
std::optional<DesktopFileGroup> readDesktopFileGroup(const std::filesystem::path& file,
                                                     std::string_view group);
// A list value ("a;b;"): its parts, trimmed, empty ones dropped.
std::vector<std::string> desktopFileList(std::string_view value);

// The entries of the data folders' "applications" folders, each id once: an entry in a more
// important folder hides entries of the same id in the others. In folder order, then id order.
std::vector<DesktopEntry> scanDesktopEntries(const DesktopEnvironment& environment);

// Whether the entry's program can run here: its TryExec and the Exec's program are an executable
// file, given as a path or found in an executable folder.
bool isDesktopEntryLaunchable(const DesktopEntry& entry, const DesktopEnvironment& environment);
// The executable file the entry's Exec starts, as found now (links not resolved); none when it
// names no program that can run here.
std::optional<std::filesystem::path> desktopEntryProgram(const DesktopEntry& entry,
                                                         const DesktopEnvironment& environment);
// The executable of that name, as a path or found in an executable folder; none otherwise.
std::optional<std::filesystem::path> findProgram(const std::string& program,
                                                 const DesktopEnvironment& environment);

// Whether the entry is the application of that name: its Name, its id without ".desktop", or the
// id's last dotted part, compared ignoring ASCII case ("Zed" finds "dev.zed.Zed.desktop").
bool desktopEntryHasName(const DesktopEntry& entry, std::string_view name);

// Why the folder may not be handed to an application: absent for the absolute path of an existing
// folder (links followed), which as an argument can only ever name it; otherwise the reason, fit to
// follow a colon ("the path is not absolute", "the folder doesn't exist", …). A relative path
// ("-rf", taken from a transcript) would reach the program as whatever it reads it as, an option
// among them.
std::optional<std::string> launchFolderProblem(const std::filesystem::path& folder);

// The command that opens `folder` with the entry: Exec split into arguments by its quoting rules,
// its field codes replaced (%f %F by the folder, %u %U by its file URL, %i by "--icon" and the
// icon, %c by the name, %k by the entry's file, %% by "%", the deprecated ones dropped). None for
// a folder that may not be handed over (launchFolderProblem), and for an Exec that cannot be split
// (an open quote) or names no program.
std::optional<std::vector<std::string>> desktopEntryCommand(const DesktopEntry& entry,
                                                            const std::filesystem::path& folder);

}  // namespace tolva
