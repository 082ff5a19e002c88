#pragma once
// The desktop's own choice of file manager and terminal, as the open-in launcher offers them: the
// default application of folders ("inode/directory" in the freedesktop.org mimeapps.list files)
// and the system's "x-terminal-emulator", each else the first installed application of its
// category. Reads files only; nothing is cached.
#include <optional>
#include <string_view>
#include <vector>

#include "AppUI/Desktop/DesktopEntry.h"

namespace tolva {

// The default application of the MIME type: the first id listed for it under "[Default
// Applications]" that is one of `entries` and can run here, the lists read in the standard's
// order (each configuration folder, then each data folder's "applications"; in each, the current
// desktops' "<desktop>-mimeapps.list" before "mimeapps.list"). None when no list names one.
std::optional<DesktopEntry> defaultApplicationEntry(std::string_view mimeType,
                                                    const std::vector<DesktopEntry>& entries,
                                                    const DesktopEnvironment& environment);

// The file manager: the default application of "inode/directory", else the first entry of the
// "FileManager" category that can run here and shows in menus.
std::optional<DesktopEntry> defaultFileManager(const std::vector<DesktopEntry>& entries,
                                               const DesktopEnvironment& environment);

// The terminal: "x-terminal-emulator" when the system has one, as the "TerminalEmulator" entry
// whose program it leads to (its link's target, or that target's ".wrapper" script), else as the
// program itself, named "Terminal"; otherwise the first "TerminalEmulator" entry that can run here
// and shows in menus.
std::optional<DesktopEntry> defaultTerminal(const std::vector<DesktopEntry>& entries,
                                            const DesktopEnvironment& environment);

}  // namespace tolva
