#pragma once
// Tolva's own folder of data (AppRuntimeEnvironment::applicationSupportDirectory: "tolva" in the
// XDG data folder, or a Mac-shaped home's "Library/Application Support/Tolva"), checked before
// anything is made or written in it. It holds the library, with copies of transcripts that often
// contain credentials, the user defaults and the built-in skill, and SQLite and the writers by path
// follow symbolic links: a link at the folder, or at a folder or file of Tolva's inside it, could
// have them written wherever it points, even into another tool's files. So the folder (with the
// "Application Support" above it in the Mac-shaped layout) and what Tolva opens inside it are
// created and opened here without following links, a link being an error that names it. What Tolva
// makes is owner-only, and an opening to write tightens an existing folder or file of Tolva's with
// wider modes to 0700 or 0600; a read leaves every mode as it is, and "Application Support", which
// other applications share, keeps its own. The folders above are the user's and may be links.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files.h"

namespace tolva::ApplicationSupportFolder {

// The folder, open: a descriptor of it and its path without links.
struct OpenFolder {
    files::FileDescriptor descriptor;
    std::filesystem::path path;
};

// Opens the folder `folder`; with `create` (an opening to write), makes it and the folders above
// it first (0700) and makes it owner-only. Absent when it or a folder above it is missing and
// `create` is false (nothing is then made or changed). Throws tolva::Error naming the path: a link
// ("The library’s folder “…” is a symbolic link; Tolva does not follow links to its library."), an
// entry that is not a folder, one that cannot be created or opened, or one open to others whose
// permissions cannot be narrowed.
std::optional<OpenFolder> open(const std::filesystem::path& folder, bool create);

// Opens `name` in the folder open as `at` (shown as `shown` in errors) without following a link,
// checks that it is a folder or a regular file as `folder` says, and, with `narrow`, makes it
// owner-only. A file is opened as a path only (O_PATH): closing a descriptor that really opened it
// would drop the locks SQLite holds on it through this process's connections. With `create`, a
// missing file is made (0600); a missing folder is not. Invalid when it does not exist and
// `missingAllowed`. Throws as open.
files::FileDescriptor openEntry(int at, const std::string& name, const std::filesystem::path& shown,
                                bool folder, bool create, bool missingAllowed, bool narrow);

// Creates the folder as open does, then each folder of `below` in turn inside the last (0700);
// returns the path of the last, as spelled from `folder`. Throws as open.
std::filesystem::path prepare(const std::filesystem::path& folder,
                              const std::vector<std::string>& below = {});

}  // namespace tolva::ApplicationSupportFolder
