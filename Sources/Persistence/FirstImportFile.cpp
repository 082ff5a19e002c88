#include "Persistence/Internal/FirstImportFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include "Platform/Error.h"
#include "Platform/SQLiteConnection.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using files::FileDescriptor;

constexpr const char* kBuildingInfix = ".building-";

std::string reason(int error) { return std::generic_category().message(error); }

std::string inQuotes(const std::string& path) { return "\u201c" + path + "\u201d"; }

constexpr std::size_t kSuffixLength = 12;

// Removes the files a killed import left in the folder: each built file whose lock no running
// import holds, with its companions (named after it), and companions whose built file is gone.
// Only entries of the folder named so are touched, and no link is followed.
void removeAbandonedIn(int folder, const std::string& prefix) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (directory == nullptr) {
        if (listing >= 0) ::close(listing);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0 && name.size() >= prefix.size() + kSuffixLength) names.push_back(name);
    }
    ::closedir(directory);
    for (const std::string& name : names) {
        // A companion is named after its built file; while that file is held, both stay.
        const std::string built = name.substr(0, prefix.size() + kSuffixLength);
        FileDescriptor file(::openat(folder, built.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        const bool abandoned = file.valid() ? ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
        if (abandoned) ::unlinkat(folder, name.c_str(), 0);
    }
}

std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix;
    for (std::size_t i = 0; i < kSuffixLength; ++i) suffix += kLetters[device() % (sizeof(kLetters) - 1)];
    return suffix;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FirstImportFile::FirstImportFile(const fs::path& folder, const std::string& libraryName,
                                 const std::vector<std::string>& companionSuffixes)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
      libraryName_(libraryName),
      companionSuffixes_(companionSuffixes) {
    if (!folder_.valid())
        throw Error("The folder " + inQuotes(folder.string()) + " couldn't be opened: " + reason(errno) +
                    ".");
    removeAbandonedIn(folder_.get(), libraryName_ + kBuildingInfix);
    for (int attempt = 0; !tryCreate(folder); ++attempt) {
        if (attempt >= 8)
            throw Error("A new library couldn't be created in " + inQuotes(folder.string()) + ": " +
                        reason(EEXIST) + ".");
    }
    path_ = (folder / name_).string();
}

bool FirstImportFile::tryCreate(const fs::path& folder) {
    name_ = libraryName_ + kBuildingInfix + randomSuffix();
    FileDescriptor file(
        ::openat(folder_.get(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) {
        if (errno == EEXIST) return false;
        throw Error("A new library couldn't be created in " + inQuotes(folder.string()) + ": " +
                    reason(errno) + ".");
    }
    // Held until the file is placed or removed; the lock is the file's own (flock), apart from the
    // record locks SQLite takes on it. Another process cleaning up may have taken the lock, or
    // removed the file, before it held: then the name is given up for a fresh one.
    struct stat held, named;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &held) != 0 ||
        ::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(held, named))
        return false;
    lock_ = std::move(file);
    for (const std::string& suffix : companionSuffixes_) {
        FileDescriptor companion(::openat(folder_.get(), (name_ + suffix).c_str(),
                                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!companion.valid()) {
            const int error = errno;
            removeAll();
            lock_ = FileDescriptor();
            throw Error("A new library couldn't be created in " + inQuotes(folder.string()) + ": " +
                        reason(error) + ".");
        }
    }
    return true;
}

void FirstImportFile::removeAbandoned(const fs::path& folder, const std::string& libraryName) noexcept {
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.valid()) removeAbandonedIn(opened.get(), libraryName + kBuildingInfix);
}

std::unique_ptr<SQLiteConnection> FirstImportFile::openCompanion(const std::string& path) {
    SQLiteConnection::Options options;
    options.create = true;
    options.refuseLinks = true;
    auto connection = std::make_unique<SQLiteConnection>(path, options);
    // Copied into the library at the import's end, by its one connection while nothing else runs:
    // read in pages of 64 KiB, the copies ask for a sixteenth of the reads and end 55–70 ms sooner,
    // for a few megabytes more held by the side files' caches. The file is set before it holds
    // anything, and the library keeps its own page size.
    connection->execute("PRAGMA page_size = 65536");
    connection->queryText("PRAGMA journal_mode = OFF");
    connection->execute("PRAGMA synchronous = OFF");
    connection->execute("PRAGMA cache_size = -4096");  // KiB
    return connection;
}

FirstImportFile::~FirstImportFile() {
    stopWriteback();
    if (!placed_) removeAll();
}

void FirstImportFile::removeCompanions() noexcept {
    for (const std::string& suffix : companionSuffixes_)
        ::unlinkat(folder_.get(), (name_ + suffix).c_str(), 0);
}

void FirstImportFile::removeAll() noexcept {
    removeCompanions();
    ::unlinkat(folder_.get(), name_.c_str(), 0);
}

void FirstImportFile::startWriteback() {
    {
        std::lock_guard lock(writebackMutex_);
        writebackRequested_ = true;
    }
    startHelper();
}

void FirstImportFile::keepWritingBack() {
    {
        std::lock_guard lock(writebackMutex_);
        writebackKept_ = true;
        writebackRequested_ = true;
    }
    startHelper();
}

void FirstImportFile::removeCompanion(const std::string& suffix) {
    {
        std::lock_guard lock(writebackMutex_);
        removals_.push_back(name_ + suffix);
    }
    startHelper();
}

void FirstImportFile::startHelper() {
    writebackWanted_.notify_one();
    if (writeback_.joinable()) return;
    writeback_ = std::thread([this] {
        // The pages written meanwhile, when the writes are kept going.
        constexpr auto kWritebackInterval = std::chrono::milliseconds(4);
        std::unique_lock lock(writebackMutex_);
        for (;;) {
            const auto wanted = [&] {
                return writebackRequested_ || !removals_.empty() || writebackStopping_;
            };
            if (writebackKept_ && !writebackStopping_) {
                writebackWanted_.wait_for(lock, kWritebackInterval, wanted);
                writebackRequested_ = true;
            } else {
                writebackWanted_.wait(lock, wanted);
            }
            std::vector<std::string> removals;
            removals.swap(removals_);
            const bool write = writebackRequested_ && !writebackStopping_;
            writebackRequested_ = false;
            if (removals.empty() && !write) return;
            lock.unlock();
            for (const std::string& name : removals) ::unlinkat(folder_.get(), name.c_str(), 0);
            if (write) ::sync_file_range(lock_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            lock.lock();
        }
    });
}

void FirstImportFile::stopWriteback() noexcept {
    if (!writeback_.joinable()) return;
    {
        std::lock_guard lock(writebackMutex_);
        writebackStopping_ = true;
    }
    writebackWanted_.notify_one();
    writeback_.join();
}

bool FirstImportFile::place() {
    // Companions handed over for removal go while the file is flushed.
    if (::fsync(lock_.get()) != 0)
        throw Error("The new library " + inQuotes(path_) + " couldn't be written: " + reason(errno) + ".");
    stopWriteback();
    removeCompanions();  // any not handed over (those are gone)
    // A write-ahead log left beside a library that is gone (a library closes with a small log left
    // in place) would be read back into the new file once it takes the library's name.
    struct stat library {};
    if (::fstatat(folder_.get(), libraryName_.c_str(), &library, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
        for (const char* companion : {"-wal", "-shm"})
            ::unlinkat(folder_.get(), (libraryName_ + companion).c_str(), 0);
    }
    if (::renameat2(folder_.get(), name_.c_str(), folder_.get(), libraryName_.c_str(), RENAME_NOREPLACE) !=
        0) {
        const int error = errno;
        if (error != EEXIST)
            throw Error("The new library " + inQuotes(path_) + " couldn't be put in place: " + reason(error) +
                        ".");
        removeAll();
        placed_ = true;
        return false;
    }
    placed_ = true;
    ::fsync(folder_.get());
    return true;
}

}  // namespace tolva
