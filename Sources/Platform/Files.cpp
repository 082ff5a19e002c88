#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

#include "Platform/Error.h"

namespace tolva::files {
namespace {

std::string errnoText(int error) { return std::generic_category().message(error); }

std::string sizeText(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

// The problem of a path whose open or read failed with `error`.
void noteFailure(ReadProblem* problem, int error) {
    if (!problem) return;
    problem->gone = error == ENOENT || error == ENOTDIR;
    problem->reason = errnoText(error);
}

void noteReason(ReadProblem* problem, std::string reason) {
    if (!problem) return;
    problem->gone = false;
    problem->reason = std::move(reason);
}

[[noreturn]] void throwWriteError(const fs::path& path, int error) {
    throw Error("Could not write \"" + path.string() + "\": " + errnoText(error) + ".");
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A hidden name next to the target that no other writer (thread or process) will pick.
fs::path temporarySibling(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on the chained operator+ form.
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp-";
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter++);
    name += '-';
    name += std::to_string(random() & 0xFFFFFF);
    return path.parent_path() / name;
}

// Creates and opens a fresh temporary file; O_EXCL guarantees it is ours alone.
int createTemporary(const fs::path& path, bool ownerOnly, fs::path& temporary) {
    const mode_t mode = ownerOnly ? 0600 : 0666;  // the umask applies to the latter, as for any new file
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = temporarySibling(path);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes the rename itself durable; failure here loses nothing already visible, so it is ignored.
void syncFolder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

FileInfo infoFrom(const struct stat& st) {
    FileInfo info;
    info.exists = true;
    info.isRegular = S_ISREG(st.st_mode);
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.modificationTime =
        static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    return info;
}

FileInfo failedInfo() {
    FileInfo info;
    info.error = errno;
    return info;
}

bool isDirectory(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes, bool ownerOnly) {
    fs::path temporary;
    FileDescriptor fd(createTemporary(path, ownerOnly, temporary));
    if (!fd.valid()) throwWriteError(path, errno);
    int error = 0;
    // An explicit fchmod keeps the file owner-only even under an unusual umask.
    if ((ownerOnly && ::fchmod(fd.get(), 0600) != 0) || !writeAll(fd.get(), bytes) ||
        ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (!fd.close() && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throwWriteError(path, error);
    }
    syncFolder(path.parent_path());
}

namespace {

// Creates what is missing of `path`; 0, or the errno of the failure with the part that failed.
int createMissing(const fs::path& path, unsigned mode, fs::path& failed) {
    fs::path prefix;
    for (const fs::path& component : path) {
        prefix /= component;
        if (component.empty() || isDirectory(prefix)) continue;  // "" is a trailing separator
        if (::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0) {
            // mkdir applies the umask; new folders get exactly the mode asked for.
            ::chmod(prefix.c_str(), static_cast<mode_t>(mode));
        } else if (const int error = errno; error != EEXIST || !isDirectory(prefix)) {
            failed = prefix;
            return error == EEXIST ? ENOTDIR : error;  // a file stands where a folder should
        }
    }
    failed = path;
    return isDirectory(path) ? 0 : ENOTDIR;
}

}  // namespace

bool createDirectories(const fs::path& path, unsigned mode) {
    fs::path failed;
    return !path.empty() && createMissing(path, mode, failed) == 0;
}

void requireDirectories(const fs::path& path, unsigned mode) {
    fs::path failed;
    const int error = path.empty() ? ENOENT : createMissing(path, mode, failed);
    if (error == 0) return;
    std::string reason = errnoText(error);
    if (!failed.empty() && failed != path) reason += " (\u201c" + failed.string() + "\u201d)";
    throw Error("The folder \u201c" + path.string() + "\u201d couldn't be created: " + reason + ".");
}

std::string systemReason(int error) { return errnoText(error); }

std::string largerThanReason(std::uint64_t maximumBytes) {
    return "it is larger than " + sizeText(maximumBytes);
}

FileDescriptor openRegularFile(const fs::path& path, std::uint64_t* size, ReadProblem* problem) {
    // O_NONBLOCK makes opening a FIFO return at once; fstat then turns it away.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        noteFailure(problem, errno);
        return fd;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        noteFailure(problem, errno);
        return FileDescriptor();
    }
    if (!S_ISREG(st.st_mode)) {
        noteReason(problem, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
        return FileDescriptor();
    }
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

std::optional<std::string> readRegularFile(const fs::path& path, std::size_t maxBytes, ReadProblem* problem) {
    std::uint64_t size = 0;
    FileDescriptor fd = openRegularFile(path, &size, problem);
    if (!fd.valid()) return std::nullopt;
    if (size > maxBytes) {
        noteReason(problem, largerThanReason(maxBytes));
        return std::nullopt;
    }

    std::string content;
    content.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            noteFailure(problem, errno);
            return std::nullopt;
        }
        if (count == 0) break;
        // The file may grow while it is read: the cap holds for what is read, not what fstat said.
        if (static_cast<std::size_t>(count) > maxBytes - content.size()) {
            noteReason(problem, largerThanReason(maxBytes));
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

FileInfo linkStatus(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return failedInfo();
    return infoFrom(st);
}

FileInfo status(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return failedInfo();
    return infoFrom(st);
}

std::optional<double> creationTime(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME)) {
        return std::nullopt;
    }
    return static_cast<double>(info.stx_btime.tv_sec) + static_cast<double>(info.stx_btime.tv_nsec) / 1e9;
}

}  // namespace tolva::files
