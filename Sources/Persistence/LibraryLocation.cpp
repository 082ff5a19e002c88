#include "Persistence/Internal/LibraryLocation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "AppCore/AppIdentity.h"
#include "Platform/Error.h"
#include "Platform/Files.h"

namespace tolva::LibraryLocation {
namespace {

namespace fs = std::filesystem;
using files::FileDescriptor;

// The folder of the application's data that holds the library's folder in the Mac-shaped layout;
// it is the application's own there, so it is guarded like the library's folder.
constexpr std::string_view kOwnFolderAbove = "Application Support";

std::string quoted(const fs::path& path) { return "\u201c" + path.string() + "\u201d"; }

std::string reason(int error) { return std::generic_category().message(error); }

[[noreturn]] void failAsLink(const fs::path& shown, std::string_view kind) {
    throw Error("The library\u2019s " + std::string(kind) + " " + quoted(shown) + " is a symbolic link; " +
                AppIdentity::displayName + " does not follow links to its library.");
}

// Why `name` in the folder `at` could not be opened as a `kind` ("folder" or "file").
[[noreturn]] void failToOpen(int at, const std::string& name, const fs::path& shown, std::string_view kind,
                             int error) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        failAsLink(shown, kind);
    if (error == ENOTDIR) throw Error(quoted(shown) + " is not a folder.");
    throw Error("The library\u2019s " + std::string(kind) + " " + quoted(shown) +
                " couldn't be opened: " + reason(error) + ".");
}

// Takes away any permission beyond `allowed`. A file's descriptor only names it (O_PATH), so its
// mode is changed through the descriptor's entry in /proc, or, without /proc, by its name.
bool narrowMode(const FileDescriptor& fd, int at, const std::string& name, bool folder, mode_t mode) {
    if (folder) return ::fchmod(fd.get(), mode) == 0;
    if (::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), mode) == 0) return true;
    return ::fchmodat(at, name.c_str(), mode, 0) == 0;
}

// Opens `name` in `at` without following a link, checks what it is and makes it owner-only;
// invalid only when it does not exist and that is allowed. A file is opened as a path only:
// closing a descriptor that really opened it would drop the locks SQLite holds on it through
// this process's connections. With `create` a missing file is made (no connection can hold a
// lock on a file that did not exist).
FileDescriptor openEntry(int at, const std::string& name, const fs::path& shown, bool folder, bool create,
                         bool missingAllowed) {
    const std::string_view kind = folder ? "folder" : "file";
    const int flags = O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY | O_RDONLY : O_PATH);
    FileDescriptor fd(::openat(at, name.c_str(), flags));
    if (!fd.valid() && errno == ENOENT && create) {
        FileDescriptor made(::openat(at, name.c_str(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
        if (!made.valid() && errno != EEXIST) failToOpen(at, name, shown, kind, errno);
        fd = FileDescriptor(::openat(at, name.c_str(), flags));
    }
    if (!fd.valid()) {
        const int error = errno;
        if (error == ENOENT && missingAllowed) return fd;
        failToOpen(at, name, shown, kind, error);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throw Error(quoted(shown) + " couldn't be examined: " + reason(errno) + ".");
    if (S_ISLNK(st.st_mode)) failAsLink(shown, kind);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        throw Error(quoted(shown) + (folder ? " is not a folder." : " is not a regular file."));
    const mode_t allowed = folder ? 0700 : 0600, mode = st.st_mode & 07777;
    if ((mode & ~allowed) != 0 && !narrowMode(fd, at, name, folder, mode & allowed))
        throw Error(quoted(shown) + " is open to other users and its permissions couldn't be narrowed: " +
                    reason(errno) + ".");
    return fd;
}

// The real path of the library's folder, created and checked as above; absent when `create` is
// false and a folder is missing.
std::optional<fs::path> locateFolder(const fs::path& file, bool create, FileDescriptor& at) {
    const fs::path folder = file.parent_path();
    fs::path above = folder.parent_path();
    std::vector<std::string> ownFolders{folder.filename().string()};
    if (above.filename() == kOwnFolderAbove) {
        ownFolders.insert(ownFolders.begin(), above.filename().string());
        above = above.parent_path();
    }
    if (above.empty()) above = ".";

    if (create) files::requireDirectories(above, 0700);
    char resolved[PATH_MAX];
    if (::realpath(above.c_str(), resolved) == nullptr) {
        if (!create && errno == ENOENT) return std::nullopt;
        throw Error("The folder " + quoted(above) + " couldn't be opened: " + reason(errno) + ".");
    }
    at = FileDescriptor(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid())
        throw Error("The folder " + quoted(above) + " couldn't be opened: " + reason(errno) + ".");

    fs::path shown = above, real = resolved;
    for (const std::string& name : ownFolders) {
        shown /= name;
        real /= name;
        if (create && ::mkdirat(at.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("The folder " + quoted(shown) + " couldn't be created: " + reason(errno) + ".");
        FileDescriptor next = openEntry(at.get(), name, shown, true, false, !create);
        if (!next.valid()) return std::nullopt;
        at = std::move(next);
    }
    return real;
}

std::optional<std::string> locate(const fs::path& file, bool create) {
    FileDescriptor at;
    const std::optional<fs::path> real = locateFolder(file, create, at);
    if (!real) return std::nullopt;
    const fs::path folder = file.parent_path();
    const std::string name = file.filename().string();
    if (!openEntry(at.get(), name, folder / name, false, create, !create).valid()) return std::nullopt;
    // SQLite makes these beside the file with the file's mode, and never through a link; one left
    // by an older, wider library or put in place as a link is dealt with before SQLite opens them.
    for (const char* companion : {"-wal", "-shm"})
        openEntry(at.get(), name + companion, folder / (name + companion), false, false, true);
    return (*real / name).string();
}

}  // namespace

std::string prepare(const fs::path& file) { return *locate(file, true); }

std::optional<std::string> findExisting(const fs::path& file) { return locate(file, false); }

std::string prepareFolder(const fs::path& file) {
    FileDescriptor at;
    return locateFolder(file, true, at)->string();
}

}  // namespace tolva::LibraryLocation
