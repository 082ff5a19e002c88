#include "AppCore/ApplicationSupportFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "AppCore/AppIdentity.h"
#include "Platform/Error.h"

namespace tolva::ApplicationSupportFolder {
namespace {

namespace fs = std::filesystem;
using files::FileDescriptor;

// The folder of the applications' data that holds Tolva's own in the Mac-shaped layout: it is
// guarded against links like Tolva's folder, but other applications share it, so its permissions
// are theirs.
constexpr std::string_view kOwnFolderAbove = "Application Support";

std::string quotedOwnPath(const fs::path& path) { return "\u201c" + path.string() + "\u201d"; }

std::string systemReasonOf(int error) { return std::generic_category().message(error); }

[[noreturn]] void failAsLink(const fs::path& shown, std::string_view kind) {
    throw Error("The library\u2019s " + std::string(kind) + " " + quotedOwnPath(shown) +
                " is a symbolic link; " + AppIdentity::displayName +
                " does not follow links to its library.");
}

// Why `name` in the folder `at` could not be opened as a `kind` ("folder" or "file").
[[noreturn]] void failToOpen(int at, const std::string& name, const fs::path& shown, std::string_view kind,
                             int error) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        failAsLink(shown, kind);
    if (error == ENOTDIR) throw Error(quotedOwnPath(shown) + " is not a folder.");
    throw Error("The library\u2019s " + std::string(kind) + " " + quotedOwnPath(shown) +
                " couldn't be opened: " + systemReasonOf(error) + ".");
}

// Takes away any permission beyond `allowed`. A file's descriptor only names it (O_PATH), so its
// mode is changed through the descriptor's entry in /proc, or, without /proc, by its name.
bool narrowMode(const FileDescriptor& fd, int at, const std::string& name, bool folder, mode_t mode) {
    if (folder) return ::fchmod(fd.get(), mode) == 0;
    if (::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), mode) == 0) return true;
    return ::fchmodat(at, name.c_str(), mode, 0) == 0;
}

// Makes the folder `name` in `at` (0700) when it is missing, then opens it as openEntry does.
FileDescriptor enterFolder(int at, const std::string& name, const fs::path& shown, bool create, bool narrow) {
    if (create && ::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("The folder " + quotedOwnPath(shown) + " couldn't be created: " + systemReasonOf(errno) +
                    ".");
    return openEntry(at, name, shown, true, false, !create, narrow);
}

}  // namespace

FileDescriptor openEntry(int at, const std::string& name, const fs::path& shown, bool folder, bool create,
                         bool missingAllowed, bool narrow) {
    const std::string_view kind = folder ? "folder" : "file";
    const int flags = O_NOFOLLOW | O_CLOEXEC | (folder ? O_DIRECTORY | O_RDONLY : O_PATH);
    FileDescriptor fd(::openat(at, name.c_str(), flags));
    if (!fd.valid() && errno == ENOENT && create && !folder) {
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
        throw Error(quotedOwnPath(shown) + " couldn't be examined: " + systemReasonOf(errno) + ".");
    if (S_ISLNK(st.st_mode)) failAsLink(shown, kind);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        throw Error(quotedOwnPath(shown) + (folder ? " is not a folder." : " is not a regular file."));
    const mode_t allowed = folder ? 0700 : 0600, mode = st.st_mode & 07777;
    if (narrow && (mode & ~allowed) != 0 && !narrowMode(fd, at, name, folder, mode & allowed))
        throw Error(quotedOwnPath(shown) +
                    " is open to other users and its permissions couldn't be narrowed: " +
                    systemReasonOf(errno) + ".");
    return fd;
}

std::optional<OpenFolder> open(const fs::path& folder, bool create) {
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
        throw Error("The folder " + quotedOwnPath(above) + " couldn't be opened: " + systemReasonOf(errno) +
                    ".");
    }
    OpenFolder opened{FileDescriptor(::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC)), resolved};
    if (!opened.descriptor.valid())
        throw Error("The folder " + quotedOwnPath(above) + " couldn't be opened: " + systemReasonOf(errno) +
                    ".");

    fs::path shown = above;
    for (const std::string& name : ownFolders) {
        shown /= name;
        opened.path /= name;
        const bool tolvasOwn = &name == &ownFolders.back();
        FileDescriptor next = enterFolder(opened.descriptor.get(), name, shown, create, create && tolvasOwn);
        if (!next.valid()) return std::nullopt;
        opened.descriptor = std::move(next);
    }
    return opened;
}

fs::path prepare(const fs::path& folder, const std::vector<std::string>& below) {
    std::optional<OpenFolder> opened = open(folder, true);
    fs::path shown = folder;
    for (const std::string& name : below) {
        shown /= name;
        opened->descriptor = enterFolder(opened->descriptor.get(), name, shown, true, true);
    }
    return shown;
}

}  // namespace tolva::ApplicationSupportFolder
