#pragma once
// File helpers. Paths are std::filesystem paths; other tools' files are opened so that a FIFO or
// device cannot hang a read (O_NONBLOCK, then fstat must say regular file).
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::files {

namespace fs = std::filesystem;

// Owns a file descriptor and closes it when the scope ends, unless released earlier.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports close's own failure (which can carry a deferred write error).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Why a file could not be read: `gone` when nothing is there any more (no such file, or a part of
// its path is missing or no folder); otherwise `reason` says what is wrong in words fit to follow
// "couldn't be read: " ("Permission denied", "it is a folder", "it is larger than 512 MB").
struct ReadProblem {
    bool gone = false;
    std::string reason;
};

// The system's words for an errno value ("Permission denied").
std::string systemReason(int error);

// The reason given for a file past a size cap: "it is larger than 64 MB".
std::string largerThanReason(std::uint64_t maximumBytes);

// Opens a file that another tool names for reading: O_NONBLOCK so a FIFO cannot hang the open,
// then fstat must say regular file (links followed). Invalid when missing, unreadable or not
// regular; `size` receives the size fstat reported and `problem` (when given) why it is invalid.
FileDescriptor openRegularFile(const fs::path& path, std::uint64_t* size = nullptr,
                               ReadProblem* problem = nullptr);

// Writes the bytes to a temporary file in the same folder, fsyncs it and renames it over `path`,
// so a reader sees the old or the new content whole. With `ownerOnly` the file is created 0600.
// Throws tolva::Error with a description on failure; the old file is then unchanged.
void writeFileAtomically(const fs::path& path, std::string_view bytes, bool ownerOnly = false);

// Creates the folder and its missing parents; new folders get `mode` (e.g. 0700). An existing
// folder is no failure. Returns false when it cannot be created.
bool createDirectories(const fs::path& path, unsigned mode = 0755);
// The same, throwing tolva::Error when the folder cannot be created: "The folder “<path>” couldn't
// be created: <the system's reason>.", naming also the part of the path that failed when that is
// not the folder itself.
void requireDirectories(const fs::path& path, unsigned mode = 0755);

// The whole content of a regular file, or absent when it is missing, not a regular file (after
// following links), unreadable or larger than `maxBytes`; `problem` (when given) then says which.
std::optional<std::string> readRegularFile(const fs::path& path,
                                           std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                                           ReadProblem* problem = nullptr);

// What lstat/stat say, without throwing.
struct FileInfo {
    bool exists = false;
    bool isRegular = false;
    bool isDirectory = false;
    bool isSymlink = false;
    std::uint64_t size = 0;
    double modificationTime = 0;  // seconds since 1970, with sub-second precision
    std::uint64_t inode = 0;
    int error = 0;  // the errno of a failed call (exists is then false)
    // Nothing is there: the path or a folder on it is missing. A path that exists but cannot be
    // looked at (permission denied, I/O error) is not gone.
    bool isGone() const { return !exists && (error == ENOENT || error == ENOTDIR); }
};
// Information on the entry itself (links are not followed).
FileInfo linkStatus(const fs::path& path);
// Information on what the path leads to (links are followed).
FileInfo status(const fs::path& path);
// The birth time of what the path leads to (links followed), in seconds since 1970; absent when
// the entry is missing or its file system records none.
std::optional<double> creationTime(const fs::path& path);

}  // namespace tolva::files
