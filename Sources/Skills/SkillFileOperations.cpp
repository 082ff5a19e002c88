/*
 * Removes and copies skill folders through open folder descriptors rather than paths. A path is
 * split into its holding folder and entry name, and that folder is opened once, following links.
 * Every deeper step uses the *at calls with `O_NOFOLLOW`, so links below the top are acted on as
 * links. `RemovalGuard` keeps both the lexical and the link-resolved form of each protected
 * folder. `removeItem` checks the path, then `removeEntry` checks again against where the held
 * folder really is. A copy creates each folder owner-only, fills it, and only then gives it its
 * final permissions.
 */
#include "Skills/Internal/SkillFileOperations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "AppCore/SkillHostKind.h"
#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Skills/SkillSyncError.h"

namespace tolva::skillfiles {
namespace {

using files::FileDescriptor;

// Builds a message from the verb, the quoted path and the system's text for `error`, then throws
// it as `tolva::Error`.
[[noreturn]] void throwSystemError(const char* verb, const fs::path& path, int error) {
    throw Error(std::string("Could not ") + verb + " \"" + path.string() +
                "\": " + std::generic_category().message(error) + ".");
}

// Absolute when possible, else the path as given. Lexically normalised with trailing slashes
// dropped, but links are never resolved, so "a/./b/" becomes "<cwd>/a/b".
fs::path lexicalForm(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return paths::removingTrailingSlashes((error ? path : absolute).lexically_normal().string());
}

// A path split into the folder that holds the entry and the entry's name, as the system reads it.
struct Entry {
    fs::path folder;
    std::string name;
};

// A bare name has an empty folder part, which becomes "." so it can still be opened.
Entry splitEntry(const fs::path& path) {
    const std::string text = paths::removingTrailingSlashes(path.string());
    const std::string folder = paths::deletingLastComponent(text);
    return {folder.empty() ? fs::path(".") : fs::path(folder), paths::lastComponent(text)};
}

// "", ".", ".." and "/" name nothing that could be removed or created inside a folder.
bool namesAnEntry(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name != "/";
}

FileDescriptor openFolder(const fs::path& folder) {
    return FileDescriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor openFolderAt(int parent, const std::string& name) {
    // `O_NOFOLLOW` makes a link at `name` fail to open instead of being entered.
    return FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder, without "." and "..". The folder's own descriptor stays usable.
std::vector<std::string> entryNames(int folder, const fs::path& shown) {
    // `fdopendir` takes over the descriptor it is given and `closedir` closes it, so a duplicate
    // is used. The duplicate shares the read offset, hence the rewind below.
    const int listing = ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        if (listing >= 0) ::close(listing);
        throwSystemError("read the folder", shown, error);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    for (;;) {
        // `errno` is cleared so a null from `readdir` can be told apart: end of listing or a read
        // error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) throwSystemError("read the folder", shown, error);
    return names;
}

// Removes one entry of an open folder; a folder is emptied first, through descriptors opened
// without following links, so nothing outside it can be reached.
void removeEntryAt(int parent, const std::string& name, const fs::path& shown) {
    // Files and links go with a plain unlink, and an entry already gone counts as removed. A
    // folder makes the unlink fail with EISDIR or EPERM, depending on the system, which leads into
    // emptying it.
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return;
    const int unlinkError = errno;
    if (unlinkError != EISDIR && unlinkError != EPERM) throwSystemError("remove", shown, unlinkError);
    FileDescriptor folder = openFolderAt(parent, name);
    if (!folder.valid()) {
        if (errno == ENOENT) return;
        // Not a folder after all: the unlink's own failure is the one to report.
        throwSystemError("remove", shown, errno == ENOTDIR ? unlinkError : errno);
    }
    // Recurses once per nesting level, each child reached only through its parent's descriptor.
    for (const std::string& child : entryNames(folder.get(), shown)) {
        removeEntryAt(folder.get(), child, shown / child);
    }
    // Closed before the folder itself is removed.
    folder.close();
    // ENOENT here means the folder vanished meanwhile, which is the wanted outcome.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        throwSystemError("remove", shown, errno);
}

void copyLinkAt(int from, int to, const std::string& name, const fs::path& shown) {
    std::string target(PATH_MAX, '\0');
    // `readlinkat` does not add a terminating NUL, so the string is cut to the returned length.
    const ssize_t length = ::readlinkat(from, name.c_str(), target.data(), target.size());
    if (length < 0) throwSystemError("copy", shown, errno);
    target.resize(static_cast<std::size_t>(length));
    if (::symlinkat(target.c_str(), to, name.c_str()) != 0) throwSystemError("copy", shown, errno);
}

void copyFileAt(int from, int to, const std::string& name, const fs::path& shown) {
    // O_NONBLOCK and the check below keep a pipe put in place of the file from hanging the copy.
    FileDescriptor in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!in.valid() || ::fstat(in.get(), &info) != 0) throwSystemError("copy", shown, errno);
    // Anything that is not a regular file when opened is skipped silently.
    if (!S_ISREG(info.st_mode)) return;
    FileDescriptor out(
        ::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) throwSystemError("copy", shown, errno);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(in.get(), buffer, sizeof buffer);
        // Interrupted reads and writes are retried, and short writes loop until the whole chunk is
        // out.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) throwSystemError("copy", shown, errno);
        if (count == 0) break;
        for (ssize_t written = 0; written < count;) {
            const ssize_t now =
                ::write(out.get(), buffer + written, static_cast<std::size_t>(count - written));
            if (now < 0 && errno == EINTR) continue;
            if (now < 0) throwSystemError("copy", shown, errno);
            written += now;
        }
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    // Both access and modification times are copied. The close result is checked too, since a late
    // write error surfaces there.
    if (::fchmod(out.get(), info.st_mode & 0777) != 0 || ::futimens(out.get(), times) != 0 || !out.close())
        throwSystemError("copy", shown, errno);
}

void copyContents(int from, int to, const fs::path& shown);

void copyFolderAt(int from, int to, const std::string& name, const fs::path& shown) {
    FileDescriptor source = openFolderAt(from, name);
    if (!source.valid()) throwSystemError("copy", shown, errno);
    // Created 0700 so the owner can fill it. `copyContents` sets the final mode afterwards.
    if (::mkdirat(to, name.c_str(), 0700) != 0) throwSystemError("copy", shown, errno);
    FileDescriptor copy = openFolderAt(to, name);
    if (!copy.valid()) throwSystemError("copy", shown, errno);
    copyContents(source.get(), copy.get(), shown);
}

// Copies every entry of one open folder into another, then gives the copy the folder's permissions,
// writable by its owner so that a later install or removal can replace it (plugin caches may be
// read-only).
void copyContents(int from, int to, const fs::path& shown) {
    for (const std::string& name : entryNames(from, shown)) {
        struct stat info;
        // Entries are typed without following links. Pipes, sockets and devices match no branch
        // and are left out.
        if (::fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            throwSystemError("copy", shown / name, errno);
        if (S_ISLNK(info.st_mode)) {
            copyLinkAt(from, to, name, shown / name);
        } else if (S_ISDIR(info.st_mode)) {
            copyFolderAt(from, to, name, shown / name);
        } else if (S_ISREG(info.st_mode)) {
            copyFileAt(from, to, name, shown / name);
        }
    }
    struct stat info;
    // The owner's bits are forced on, so a read-only 0555 source folder becomes 0755.
    if (::fstat(from, &info) != 0 || ::fchmod(to, (info.st_mode & 0777) | 0700) != 0)
        throwSystemError("copy", shown, errno);
}

// Makes the folder `name` in `parent` and copies the open folder `from` into it. The top of the
// source was opened following a link: a linked skill folder is copied by its contents.
void copyInto(int from, int parent, const std::string& name, const fs::path& source,
              const fs::path& destination) {
    // The destination must not exist yet: `mkdirat` fails on an existing entry.
    if (::mkdirat(parent, name.c_str(), 0700) != 0) throwSystemError("copy to", destination, errno);
    FileDescriptor to = openFolderAt(parent, name);
    if (!to.valid()) throwSystemError("copy to", destination, errno);
    copyContents(from, to.get(), source);
}

}  // namespace

// Resolves links along the part of the path that exists. If that fails, the lexical form is the
// answer.
fs::path resolved(const fs::path& path) {
    const fs::path absolute = lexicalForm(path);
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute : fs::path(paths::removingTrailingSlashes(canonical.string()));
}

// A plain string comparison, so both paths must already be normalised, as `lexicalForm` and
// `resolved` make them. The '/' test keeps "/a/bc" from counting as inside "/a/b".
bool isSameOrInside(const fs::path& inner, const fs::path& outer) {
    const std::string& in = inner.native();
    const std::string& out = outer.native();
    if (in == out) return true;
    if (out == "/") return in.starts_with('/');
    return in.size() > out.size() && in.starts_with(out) && in[out.size()] == '/';
}

RemovalGuard::RemovalGuard(const AppRuntimeEnvironment& environment) {
    protect("/");
    protect(environment.homeDirectory);
    for (SkillHostKind host : allCases<SkillHostKind>()) {
        for (const fs::path& folder : globalSkillsDirectories(host, environment)) protect(folder);
        if (auto plugins = pluginsDirectory(host, environment.homeDirectory)) protect(*plugins);
    }
}

void RemovalGuard::protect(const fs::path& path) {
    // Both forms are kept, so a target matches whether it was reached through a link or through
    // its real path.
    protected_.push_back(lexicalForm(path));
    protected_.push_back(resolved(path));
}

void RemovalGuard::check(const fs::path& path) const {
    const Entry entry = splitEntry(path);
    // The system would stop reading the path at a NUL and remove another entry than the one checked.
    if (!namesAnEntry(entry.name) || path.native().find('\0') != std::string::npos)
        throw SkillSyncError::protectedFolder(path.string());
    // The entry's folder is followed (that is where the system removes it); the entry itself is not.
    checkTargets(path, {lexicalForm(path), resolved(entry.folder) / entry.name});
}

void RemovalGuard::checkEntry(const HeldFolder& folder, const std::string& name) const {
    const fs::path shown = folder.path() / name;
    if (!namesAnEntry(name) || name.find_first_of("/\0") != std::string::npos)
        throw SkillSyncError::protectedFolder(shown.string());
    checkTargets(shown, {lexicalForm(shown), folder.location() / name});
}

// The test asks whether a protected folder lies in or at the target. For a protected
// "/h/.c/skills", removing "/h/.c" throws, while removing "/h/.c/skills/x" is allowed.
void RemovalGuard::checkTargets(const fs::path& shown, std::initializer_list<fs::path> targets) const {
    for (const fs::path& target : targets) {
        for (const fs::path& kept : protected_) {
            if (isSameOrInside(kept, target)) throw SkillSyncError::protectedFolder(shown.string());
        }
    }
}

HeldFolder::HeldFolder(const fs::path& path) : fd_(openFolder(path)), path_(path) {
    if (!fd_.valid()) throwSystemError("open the folder", path, errno);
}

// Linux's per-process descriptor path. It names the held folder itself, wherever it now sits.
fs::path HeldFolder::handle() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

fs::path HeldFolder::location() const {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(handle().c_str(), target.data(), target.size());
    // Without /proc the path it was opened by, resolved now, is the best answer there is.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return resolved(path_);
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// The path is checked before its folder is opened. `removeEntry` checks again against the opened
// folder's real location, so a link changed in between is caught.
void removeItem(const fs::path& path, const RemovalGuard& guard) {
    guard.check(path);
    const Entry entry = splitEntry(path);
    FileDescriptor folder = openFolder(entry.folder);
    if (!folder.valid()) {
        // A missing holding folder means there is nothing to remove.
        if (errno == ENOENT) return;
        throwSystemError("remove", path, errno);
    }
    removeEntry(HeldFolder(std::move(folder), entry.folder), entry.name, guard);
}

void removeEntry(const HeldFolder& folder, const std::string& name, const RemovalGuard& guard) {
    guard.checkEntry(folder, name);
    removeEntryAt(folder.descriptor(), name, folder.path() / name);
}

void copyFolder(const fs::path& source, const fs::path& destination) {
    const Entry target = splitEntry(destination);
    if (!namesAnEntry(target.name)) throwSystemError("copy to", destination, EINVAL);
    FileDescriptor from = openFolder(source);
    if (!from.valid()) throwSystemError("copy", source, errno);
    FileDescriptor parent = openFolder(target.folder);
    if (!parent.valid()) throwSystemError("copy to", destination, errno);
    copyInto(from.get(), parent.get(), target.name, source, destination);
}

void copyFolder(const fs::path& source, const HeldFolder& into, const std::string& name) {
    const fs::path destination = into.path() / name;
    // `name` must be one component: a "/" would let `mkdirat` create outside the held folder.
    if (!namesAnEntry(name) || name.find('/') != std::string::npos)
        throwSystemError("copy to", destination, EINVAL);
    FileDescriptor from = openFolder(source);
    if (!from.valid()) throwSystemError("copy", source, errno);
    copyInto(from.get(), into.descriptor(), name, source, destination);
}

void createFolders(const fs::path& folder, unsigned mode) {
    // If `createDirectories` fails without setting `errno`, ENOTDIR is reported instead.
    errno = 0;
    if (files::createDirectories(folder, mode)) return;
    throwSystemError("create the folder", folder, errno != 0 ? errno : ENOTDIR);
}

}  // namespace tolva::skillfiles
