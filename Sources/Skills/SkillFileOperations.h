#pragma once
// The only ways the skills code changes the file system: one guarded remover, one copier and the
// creation of folders. None of them follows a symbolic link below the path it is given, so a link
// inside a skill folder is removed or copied as a link, never what it points at.
#include <filesystem>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"

namespace tolva::skillfiles {

namespace fs = std::filesystem;

// The folders a removal must leave in place: "/", the home folder, every host's skills folders and
// plugins folder, and whatever the caller adds (the source of a copy), together with every folder
// above them. Paths are compared both as written and with links resolved.
class RemovalGuard {
public:
    explicit RemovalGuard(const AppRuntimeEnvironment& environment);

    void protect(const fs::path& path);

    // Throws SkillSyncError::protectedFolder when removing `path` would take a protected folder
    // away: `path` (its folder resolved, its own last component as it stands) is one of them or lies
    // above one; also for a path without a last component to remove ("", "/", "x/..").
    void check(const fs::path& path) const;

private:
    std::vector<fs::path> protected_;
};

// Removes the entry at `path`, a folder with everything in it, once `guard.check` allows it. A link
// is removed itself, wherever it stands. Nothing there is no failure. Other failures throw
// tolva::Error with the system's description; what was removed before stays removed.
void removeItem(const fs::path& path, const RemovalGuard& guard);

// Copies the folder `source` to `destination`, which must not exist yet. When `source` is a link to
// a folder, that folder's contents are copied into a real folder. Below the top, links are copied as
// links (same target text), files with their permission bits and modification time, folders with
// their permission bits plus the owner's; other entries (pipes, sockets, devices) are left out. Throws
// tolva::Error on failure, leaving what was copied so far.
void copyFolder(const fs::path& source, const fs::path& destination);

// Creates the folder and its missing parents; new folders get `mode`. Throws tolva::Error with the
// system's description when it cannot.
void createFolders(const fs::path& folder, unsigned mode = 0755);

// `path` with links resolved as far as it exists (the rest as written), made absolute and normal.
fs::path resolved(const fs::path& path);

// True when `inner` is `outer` or lies below it (compared component by component).
bool isSameOrInside(const fs::path& inner, const fs::path& outer);

}  // namespace tolva::skillfiles
