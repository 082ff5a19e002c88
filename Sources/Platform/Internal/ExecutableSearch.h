#pragma once
// Where a program named by a setting lies, found the way the shell's command search finds it, but
// only in folders that do not depend on the working folder: a tool started in a conversation's
// project folder must never be a file that project holds.
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// The absolute path of the program `executable` names. A text holding "/" is a path: an absolute
// one comes back unchanged, a relative one is taken from `workingFolder` (which must be absolute),
// whether or not a file is there. A bare name is looked up in the ":"-separated `searchPath`, first
// folder first, as the first regular file there that this process may execute; empty and relative
// elements (which stand for the working folder) are skipped. Absent when a bare name is found in no
// folder, and for an empty text. Costs one look at the file system per folder tried.
std::optional<std::string> absoluteExecutablePath(std::string_view executable, std::string_view searchPath,
                                                  std::string_view workingFolder);

// The search path a started program would use: $PATH, or the system's default when it is unset.
std::string processSearchPath();

}  // namespace tolva
