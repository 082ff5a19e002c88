#include "SourceAdapters/Support/FileScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"

namespace tolva::FileScanner {

namespace {

enum class EntryType { regularFile, directory, other };

// The entry's own type, links not followed: the listing usually carries it, else one lstat.
EntryType entryType(int folder, unsigned char listedType, const char* name) {
    switch (listedType) {
        case DT_REG:
            return EntryType::regularFile;
        case DT_DIR:
            return EntryType::directory;
        case DT_UNKNOWN:
            break;
        default:
            return EntryType::other;
    }
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::other;
    if (S_ISREG(info.st_mode)) return EntryType::regularFile;
    if (S_ISDIR(info.st_mode)) return EntryType::directory;
    return EntryType::other;
}

using EntryVisitor = std::function<void(int folder, const char* name, EntryType type)>;

// Calls `visit` for each entry of the folder `name`, looked up from the open folder `parent`
// (AT_FDCWD: a path of its own), that is neither hidden (nor "." or ".."), with the open folder;
// then `listed`, when given, with the open folder once it is listed whole. Returns 0, or the errno
// of the open or listing that failed. The listing is read in large batches straight from the
// system, without the status opendir takes.
int listFolder(int parent, const char* name, const EntryVisitor& visit,
               const std::function<void(int folder)>& listed = {}) {
    const files::FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return errno;
    alignas(dirent64) char entries[32768];
    for (;;) {
        const ssize_t count = ::getdents64(folder.get(), entries, sizeof entries);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) {
            if (listed) listed(folder.get());
            return 0;
        }
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
            visit(folder.get(), entry->d_name, entryType(folder.get(), entry->d_type, entry->d_name));
        }
    }
}

// The first folder of a scan that exists but could not be listed; shared by the scan's workers.
class ListingFailures {
public:
    explicit ListingFailures(UnlistableFolders mode) : mode_(mode) {}

    void note(const std::string& folder, int error) {
        if (error == 0 || mode_ == UnlistableFolders::passOver) return;
        std::string cause;
        if (error == ENOTDIR) {
            // A folder on the path is missing, or the folder itself is something else.
            const files::FileInfo info = files::status(folder);
            if (info.isGone()) return;
            cause = info.exists ? "it is not a folder" : files::systemReason(info.error);
        } else if (error == ENOENT) {
            return;
        } else {
            cause = files::systemReason(error);
        }
        std::lock_guard lock(mutex_);
        if (!first_) first_ = "The folder \u201c" + folder + "\u201d couldn't be read: " + cause + ".";
    }

    // Throws the first failure noted, if any.
    void rethrow() const {
        if (first_) throw Error(*first_);
    }

private:
    UnlistableFolders mode_;
    std::mutex mutex_;
    std::optional<std::string> first_;
};

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The order of `paths`: whole path texts in code-point order of their canonical forms (UTF-8 byte
// order is code-point order), ties by the texts themselves. ASCII paths are already canonical, so
// only the others get a key of their own.
std::vector<std::size_t> scanOrder(const std::vector<std::string_view>& paths) {
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (std::all_of(paths.begin(), paths.end(), isASCII)) {
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return paths[a] < paths[b]; });
        return order;
    }
    std::vector<std::optional<std::string>> canonical(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!isASCII(paths[i])) canonical[i] = text::nfc(paths[i]);
    }
    const auto key = [&](std::size_t i) -> std::string_view {
        return canonical[i] ? std::string_view(*canonical[i]) : paths[i];
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::string_view keyA = key(a), keyB = key(b);
        return keyA != keyB ? keyA < keyB : paths[a] < paths[b];
    });
    return order;
}

std::vector<std::filesystem::path> sortedByPath(std::vector<std::string> found) {
    const std::vector<std::size_t> order = scanOrder({found.begin(), found.end()});
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(found.size());
    for (std::size_t i : order) sorted.emplace_back(std::move(found[i]));
    return sorted;
}

// The tasks of one scan, shared by its workers (the worker pool and the calling thread): each
// worker takes the next task until none is left and none is being done, since a task being done
// may add more. A tree of thousands of folders is listed side by side this way, no depth waiting
// for the one before it, while a small tree is done by the calling thread before the others start.
template <class Task>
class SharedTasks {
public:
    // A task made by another, to be done before (`first`) or after those waiting.
    struct Made {
        Task task;
        bool first;
    };
    using Perform = std::function<void(std::size_t worker, Task& task, std::vector<Made>& made)>;

    explicit SharedTasks(Task start) { waiting_.push_back(std::move(start)); }

    static std::size_t workerCount() { return WorkerPool::shared().threadCount() + 1; }

    // Whether fewer tasks wait than there are workers to take them: a task that could make more
    // then does better to share them than to do them itself.
    bool hungry() const { return waitingCount_.load(std::memory_order_relaxed) < workerCount(); }

    // Does every task, `perform` on each worker (numbered below workerCount()) in turn. Until enough
    // tasks wait to be worth sharing, the calling thread does them alone: a small tree is done
    // before other workers would have woken up.
    void run(const Perform& perform) {
        std::vector<Made> made;
        while (!waiting_.empty() && waiting_.size() < kWorthSharing) {
            Task task = std::move(waiting_.front());
            waiting_.pop_front();
            perform(0, task, made);
            keep(made);
        }
        if (!waiting_.empty())
            runSideBySide(workerCount(), [&](std::size_t worker) { work(worker, perform); });
    }

private:
    void work(std::size_t worker, const Perform& perform) {
        std::vector<Made> made;
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !waiting_.empty() || busy_ == 0; });
                if (waiting_.empty()) return;
                task = std::move(waiting_.front());
                waiting_.pop_front();
                waitingCount_.store(waiting_.size(), std::memory_order_relaxed);
                ++busy_;
            }
            perform(worker, task, made);
            std::lock_guard lock(mutex_);
            keep(made);
            --busy_;
            changed_.notify_all();
        }
    }

    void keep(std::vector<Made>& made) {
        waitingCount_.store(waiting_.size() + made.size(), std::memory_order_relaxed);
        for (Made& next : made) {
            if (next.first) {
                waiting_.push_front(std::move(next.task));
            } else {
                waiting_.push_back(std::move(next.task));
            }
        }
        made.clear();
    }

    static constexpr std::size_t kWorthSharing = 8;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> waiting_;
    std::atomic<std::size_t> waitingCount_{0};
    std::size_t busy_ = 0;
};

std::vector<std::filesystem::path> scan(const std::filesystem::path& root, int maximumDepth, EntryType wanted,
                                        const PathTest& matching, UnlistableFolders unlistable) {
    if (maximumDepth < 1) return {};
    ListingFailures failures(unlistable);
    struct Folder {
        std::string path;
        int depth = 0;
    };
    SharedTasks<Folder> folders({root.string(), 0});
    std::vector<std::vector<std::string>> found(SharedTasks<Folder>::workerCount());
    folders.run([&](std::size_t worker, Folder& folder, std::vector<SharedTasks<Folder>::Made>& made) {
        const int depth = folder.depth + 1;
        const int error =
            listFolder(AT_FDCWD, folder.path.c_str(), [&](int, const char* name, EntryType type) {
                if (type == EntryType::other) return;
                std::string path = paths::join(folder.path, name);
                if (type == EntryType::directory && depth < maximumDepth)
                    made.push_back({{path, depth}, true});
                if (type == wanted && matching(std::filesystem::path(path)))
                    found[worker].push_back(std::move(path));
            });
        failures.note(folder.path, error);
    });
    failures.rethrow();
    std::vector<std::string> all;
    for (auto& part : found) std::move(part.begin(), part.end(), std::back_inserter(all));
    return sortedByPath(std::move(all));
}

double secondsOf(const struct timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Reads the head of one file into `head`, with the status of the open file; false when it is no
// longer a regular file. `buffer` is scratch space kept from file to file.
bool readHead(FileHead& head, std::size_t headBytes, const HeadDigest& digest, std::string& buffer) {
    struct stat info {};
    // O_NONBLOCK makes opening a FIFO return at once; fstat then turns it away.
    const files::FileDescriptor file(::open(head.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    head.digest.reset();
    if (file.valid()) {
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
        buffer.resize(std::min<std::uint64_t>(headBytes, static_cast<std::uint64_t>(info.st_size)));
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        head.digest = digest(std::string_view(buffer.data(), filled));
    } else if (::stat(head.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;  // gone, or no longer a regular file
    }
    head.size = static_cast<std::uint64_t>(info.st_size);
    head.modificationTime = secondsOf(info.st_mtim);
    return true;
}

// One task of a status scan: a folder to list, or, with `names`, the statuses of some of the files
// a large folder's listing found.
struct StatusScanTask {
    std::string folder;
    std::vector<std::string> names;
};

constexpr std::size_t kStatusBatch = 256;

}  // namespace

void requireListableFolder(const std::filesystem::path& folder) {
    ListingFailures failures(UnlistableFolders::fail);
    failures.note(folder.string(), listFolder(AT_FDCWD, folder.c_str(), [](int, const char*, EntryType) {}));
    failures.rethrow();
}

std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root, int maximumDepth,
                                                  const PathTest& matching, UnlistableFolders unlistable) {
    return scan(root, maximumDepth, EntryType::regularFile, matching, unlistable);
}

std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root, const PathTest& matching,
                                                  UnlistableFolders unlistable) {
    return scan(root, kUnlimitedDepth, EntryType::regularFile, matching, unlistable);
}

std::vector<std::filesystem::path> recursiveDirectories(const std::filesystem::path& root, int maximumDepth,
                                                        const PathTest& matching,
                                                        UnlistableFolders unlistable) {
    return scan(root, maximumDepth, EntryType::directory, matching, unlistable);
}

std::vector<FileHead> scanFileStatuses(const std::filesystem::path& root, const NameTest& matching,
                                       UnlistableFolders unlistable) {
    ListingFailures failures(unlistable);
    using Tasks = SharedTasks<StatusScanTask>;
    Tasks tasks(StatusScanTask{root.string(), {}});
    std::vector<std::vector<FileHead>> found(Tasks::workerCount());
    const auto take = [&](int listed, const std::string& folder, const char* name, std::size_t worker) {
        struct stat info {};
        if (::fstatat(listed, name, &info, 0) != 0 || !S_ISREG(info.st_mode)) return;
        found[worker].push_back({paths::join(folder, name), static_cast<std::uint64_t>(info.st_size),
                                 secondsOf(info.st_mtim), std::nullopt});
    };
    // Lists one folder, opened through its parent; its subfolders are shared with the other workers
    // while they wait for work, else listed here through the open folder, which spares the system
    // looking each one up again from the root. The statuses of a folder of thousands of files are
    // shared out in batches too: taken here, one after the other, they would hold up the whole scan.
    const auto list = [&](const auto& self, int parent, const char* name, const std::string& folder,
                          std::size_t worker, std::vector<Tasks::Made>& made) -> void {
        std::vector<std::string> here;
        std::vector<std::string> files;
        const auto visit = [&](int, const char* entry, EntryType type) {
            if (type == EntryType::directory) {
                if (tasks.hungry()) {
                    made.push_back({{paths::join(folder, entry), {}}, true});
                } else {
                    here.emplace_back(entry);
                }
            }
            if (type == EntryType::regularFile && matching(entry)) files.emplace_back(entry);
        };
        const auto listHere = [&](int listed) {
            if (files.size() >= 2 * kStatusBatch) {
                for (std::size_t from = 0; from < files.size(); from += kStatusBatch) {
                    const auto begin = files.begin() + static_cast<std::ptrdiff_t>(from);
                    const auto end = files.begin() +
                                     static_cast<std::ptrdiff_t>(std::min(files.size(), from + kStatusBatch));
                    made.push_back(
                        {{folder, {std::make_move_iterator(begin), std::make_move_iterator(end)}}, true});
                }
            } else {
                for (const std::string& file : files) take(listed, folder, file.c_str(), worker);
            }
            for (const std::string& sub : here)
                self(self, listed, sub.c_str(), paths::join(folder, sub), worker, made);
        };
        failures.note(folder, listFolder(parent, name, visit, listHere));
    };
    tasks.run([&](std::size_t worker, StatusScanTask& task, std::vector<Tasks::Made>& made) {
        if (task.names.empty()) {
            list(list, AT_FDCWD, task.folder.c_str(), task.folder, worker, made);
            return;
        }
        // A folder gone since it was listed has its files gone with it.
        const files::FileDescriptor folder(::open(task.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid()) return;
        for (const std::string& file : task.names) take(folder.get(), task.folder, file.c_str(), worker);
    });
    failures.rethrow();

    std::size_t count = 0;
    for (const auto& part : found) count += part.size();
    std::vector<FileHead*> heads;
    std::vector<std::string_view> paths;
    heads.reserve(count);
    paths.reserve(count);
    for (auto& part : found) {
        for (FileHead& head : part) {
            heads.push_back(&head);
            paths.emplace_back(head.path);
        }
    }
    std::vector<FileHead> sorted;
    sorted.reserve(heads.size());
    for (std::size_t i : scanOrder(paths)) sorted.push_back(std::move(*heads[i]));
    return sorted;
}

void readFileHeads(std::vector<FileHead>& heads, std::size_t headBytes, const HeadDigest& digest,
                   const HeadNeeded& needed) {
    constexpr std::size_t kSlice = 64;
    std::vector<char> gone(heads.size());
    runSideBySide((heads.size() + kSlice - 1) / kSlice, [&](std::size_t slice) {
        std::string buffer;
        for (std::size_t i = slice * kSlice; i < std::min(heads.size(), (slice + 1) * kSlice); ++i) {
            if (needed && !needed(heads[i])) continue;
            gone[i] = !readHead(heads[i], headBytes, digest, buffer);
        }
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < heads.size(); ++i) {
        if (gone[i]) continue;
        if (kept != i) heads[kept] = std::move(heads[i]);
        ++kept;
    }
    heads.resize(kept);
}

std::vector<FileHead> scanFileHeads(const std::filesystem::path& root, const NameTest& matching,
                                    std::size_t headBytes, const HeadDigest& digest,
                                    UnlistableFolders unlistable) {
    std::vector<FileHead> heads = scanFileStatuses(root, matching, unlistable);
    readFileHeads(heads, headBytes, digest);
    return heads;
}

}  // namespace tolva::FileScanner
