#include "SourceAdapters/FileScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

#include "Platform/Files.h"
#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"
#include "Platform/WorkerPool.h"

namespace tolva::AdapterSupport {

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

// Calls `visit` for each entry of the folder that is neither hidden (nor "." or ".."), with the
// open folder. False when the folder cannot be listed. The listing is read in large batches
// straight from the system, without the status opendir takes.
bool listFolder(const std::string& path, const EntryVisitor& visit) {
    const files::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return false;
    alignas(dirent64) char entries[32768];
    for (;;) {
        const ssize_t count = ::getdents64(folder.get(), entries, sizeof entries);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return true;
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
            offset += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
            visit(folder.get(), entry->d_name, entryType(folder.get(), entry->d_type, entry->d_name));
        }
    }
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The order of `paths`: whole path texts in code-point order of their canonical forms (UTF-8 byte
// order is code-point order), ties by the texts themselves. ASCII paths are already canonical, so
// only the others get a key of their own.
std::vector<std::size_t> scanOrder(const std::vector<std::string_view>& paths) {
    std::vector<std::optional<std::string>> canonical(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!isASCII(paths[i])) canonical[i] = text::nfc(paths[i]);
    }
    const auto key = [&](std::size_t i) -> std::string_view {
        return canonical[i] ? std::string_view(*canonical[i]) : paths[i];
    };
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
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

std::vector<std::filesystem::path> scan(const std::filesystem::path& root, int maximumDepth, EntryType wanted,
                                        const PathTest& matching) {
    std::vector<std::string> found;
    if (maximumDepth < 1) return {};

    // Depth-first with an explicit stack, so a deep tree cannot overflow the call stack.
    std::vector<std::pair<std::string, int>> pending{{root.string(), 0}};
    while (!pending.empty()) {
        auto [folder, folderDepth] = std::move(pending.back());
        pending.pop_back();
        const int depth = folderDepth + 1;
        // A folder that cannot be listed is passed over.
        listFolder(folder, [&](int, const char* name, EntryType type) {
            if (type == EntryType::other) return;
            std::string path = paths::join(folder, name);
            if (type == EntryType::directory && depth < maximumDepth) pending.emplace_back(path, depth);
            if (type == wanted && matching(std::filesystem::path(path))) found.push_back(std::move(path));
        });
    }
    return sortedByPath(std::move(found));
}

// The head of one file; absent when it is no longer a regular file. `buffer` is scratch space kept
// from file to file.
std::optional<FileHead> readHead(std::string path, std::size_t headBytes, const HeadDigest& digest,
                                 std::string& buffer) {
    FileHead head;
    head.path = std::move(path);
    struct stat info {};
    // O_NONBLOCK makes opening a FIFO return at once; fstat then turns it away.
    const files::FileDescriptor file(::open(head.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.valid()) {
        if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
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
        return std::nullopt;  // gone, or no longer a regular file
    }
    head.size = static_cast<std::uint64_t>(info.st_size);
    head.modificationTime =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return head;
}

// Runs `work(i)` for i in [0, count) on the worker pool and the calling thread, each taking the
// next undone index, so that uneven items still spread evenly.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    const std::size_t helpers = std::min(count, WorkerPool::shared().threadCount() + 1) - (count > 0);
    TaskGroup group;
    for (std::size_t h = 0; h < helpers; ++h) group.run(drain);
    drain();
    group.wait();
}

}  // namespace

std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root, int maximumDepth,
                                                  const PathTest& matching) {
    return scan(root, maximumDepth, EntryType::regularFile, matching);
}

std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root,
                                                  const PathTest& matching) {
    return scan(root, kUnlimitedDepth, EntryType::regularFile, matching);
}

std::vector<std::filesystem::path> recursiveDirectories(const std::filesystem::path& root, int maximumDepth,
                                                        const PathTest& matching) {
    return scan(root, maximumDepth, EntryType::directory, matching);
}

std::vector<FileHead> scanFileHeads(const std::filesystem::path& root, const NameTest& matching,
                                    std::size_t headBytes, const HeadDigest& digest) {
    // First the folders, level by level, each level's folders listed side by side ...
    std::vector<std::string> files;
    std::vector<std::string> level{root.string()};
    std::mutex found;
    while (!level.empty()) {
        std::vector<std::string> next;
        runSideBySide(level.size(), [&](std::size_t i) {
            std::vector<std::string> folders, matches;
            listFolder(level[i], [&](int, const char* name, EntryType type) {
                if (type == EntryType::directory) folders.push_back(paths::join(level[i], name));
                if (type == EntryType::regularFile && matching(name)) matches.push_back(paths::join(level[i], name));
            });
            std::lock_guard lock(found);
            std::move(folders.begin(), folders.end(), std::back_inserter(next));
            std::move(matches.begin(), matches.end(), std::back_inserter(files));
        });
        level = std::move(next);
    }

    // ... then the files in their final order, read side by side in slices.
    std::vector<std::string_view> views(files.begin(), files.end());
    const std::vector<std::size_t> order = scanOrder(views);
    constexpr std::size_t kSlice = 64;
    std::vector<std::optional<FileHead>> heads(files.size());
    runSideBySide((files.size() + kSlice - 1) / kSlice, [&](std::size_t slice) {
        std::string buffer;
        for (std::size_t i = slice * kSlice; i < std::min(files.size(), (slice + 1) * kSlice); ++i) {
            heads[i] = readHead(std::move(files[order[i]]), headBytes, digest, buffer);
        }
    });
    std::vector<FileHead> result;
    result.reserve(heads.size());
    for (auto& head : heads) {
        if (head) result.push_back(std::move(*head));
    }
    return result;
}

}  // namespace tolva::AdapterSupport
