#pragma once
// The only ways the skills code changes the file system: one guarded remover, one copier and the
// creation of folders. None of them follows a symbolic link below the path it is given, so a link
// inside a skill folder is removed or copied as a link, never what it points at. Changes inside a
// folder go through a HeldFolder: the folder is opened once, checked where it really is, and changed
// through its descriptor, so a link planted on the way to it meanwhile redirects nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Platform/Files.h"

namespace tolva::skillfiles {

namespace fs = std::filesystem;

class HeldFolder;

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
    // The same for the entry `name` of a held folder, judged where the folder really is now.
    void checkEntry(const HeldFolder& folder, const std::string& name) const;

private:
    void checkTargets(const fs::path& shown, std::initializer_list<fs::path> targets) const;

    std::vector<fs::path> protected_;
};

// A folder opened once (following links as they stand at that moment) and held open.
class HeldFolder {
public:
    // Throws tolva::Error with the system's description when `path` is no folder that can be opened.
    explicit HeldFolder(const fs::path& path);
    // Holds `fd`, a folder already open, reached by `path`.
    HeldFolder(files::FileDescriptor fd, const fs::path& path) : fd_(std::move(fd)), path_(path) {}

    // The path it was opened by, for messages.
    const fs::path& path() const { return path_; }
    int descriptor() const { return fd_.get(); }
    // Where the held folder is now, links resolved, read from the descriptor itself.
    fs::path location() const;
    // A path that reaches the held folder itself (through the descriptor), for code that reads by path.
    fs::path handle() const;

private:
    files::FileDescriptor fd_;
    fs::path path_;
};

// Removes the entry at `path`, a folder with everything in it, once the guard allows it for the
// folder that holds it as opened. A link is removed itself, wherever it stands. Nothing there is no
// failure. Other failures throw tolva::Error with the system's description; what was removed before
// stays removed.
void removeItem(const fs::path& path, const RemovalGuard& guard);
// The same for the entry `name` of a held folder.
void removeEntry(const HeldFolder& folder, const std::string& name, const RemovalGuard& guard);

// Copies the folder `source` to `destination`, which must not exist yet. When `source` is a link to
// a folder, that folder's contents are copied into a real folder. Below the top, links are copied as
// links (same target text), files with their permission bits and modification time, folders with
// their permission bits plus the owner's; other entries (pipes, sockets, devices) are left out. Throws
// tolva::Error on failure, leaving what was copied so far.
void copyFolder(const fs::path& source, const fs::path& destination);
// The same into the entry `name` of a held folder.
void copyFolder(const fs::path& source, const HeldFolder& into, const std::string& name);

// Creates the folder and its missing parents; new folders get `mode`. Throws tolva::Error with the
// system's description when it cannot.
void createFolders(const fs::path& folder, unsigned mode = 0755);

// `path` with links resolved as far as it exists (the rest as written), made absolute and normal.
fs::path resolved(const fs::path& path);

// True when `inner` is `outer` or lies below it (compared component by component).
bool isSameOrInside(const fs::path& inner, const fs::path& outer);

}  // namespace tolva::skillfiles
