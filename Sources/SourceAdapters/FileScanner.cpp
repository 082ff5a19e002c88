#include "SourceAdapters/FileScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "Platform/PathText.h"
#include "Platform/UnicodeText.h"

namespace tolva::AdapterSupport {

namespace {

enum class EntryType { regularFile, directory, other };

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// The entry's own type, links not followed: the listing usually carries it, else one lstat.
EntryType entryType(DIR* directory, const dirent& entry) {
    switch (entry.d_type) {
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
    if (::fstatat(::dirfd(directory), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::other;
    if (S_ISREG(info.st_mode)) return EntryType::regularFile;
    if (S_ISDIR(info.st_mode)) return EntryType::directory;
    return EntryType::other;
}

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whole path texts in code-point order of their canonical forms (UTF-8 byte order is code-point
// order); ASCII paths are already canonical.
std::vector<std::filesystem::path> sortedByPath(std::vector<std::string> found) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(found.size());
    for (auto& path : found) {
        std::string key = isASCII(path) ? path : text::nfc(path);
        keyed.emplace_back(std::move(key), std::move(path));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, path] : keyed) sorted.emplace_back(std::move(path));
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
        std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
        if (!directory) continue;  // a folder that cannot be listed is passed over
        const int depth = folderDepth + 1;
        while (const dirent* entry = ::readdir(directory.get())) {
            if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
            const EntryType type = entryType(directory.get(), *entry);
            if (type == EntryType::other) continue;
            std::string path = paths::join(folder, entry->d_name);
            if (type == EntryType::directory && depth < maximumDepth) pending.emplace_back(path, depth);
            if (type == wanted && matching(std::filesystem::path(path))) found.push_back(std::move(path));
        }
    }
    return sortedByPath(std::move(found));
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

}  // namespace tolva::AdapterSupport
