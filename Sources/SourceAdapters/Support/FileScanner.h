#pragma once
// Depth-limited scans of folder trees. Part of AdapterSupport (include AdapterSupport.h).
//
// A scan walks the tree below `root` (the root itself is never returned) and returns the entries of
// the wanted type for which `matching` holds, sorted by their whole path texts (code-point order of
// the canonical forms: for ASCII plain byte order, so "a-b/x" comes before "a/x"). Hidden entries
// (names beginning with ".") are neither returned nor entered; a hidden root is scanned. Symbolic
// links below the root are never followed nor returned (a root that is itself a link to a folder is
// scanned). Depth: a child of the root is at depth 1; entries deeper than `maximumDepth` are neither
// returned nor entered, so depth 0 returns nothing. The test never influences descent. A missing
// root, or a folder that vanishes during the scan, yields fewer entries, never an error; a folder
// that exists but cannot be listed (and a root that is not a folder) is passed over too, unless the
// caller asks the scan to fail on it (UnlistableFolders). Only folder listings are read (entry types come
// with the listing where the file system gives them); no file is opened. Memory is proportional to the
// entries found. A tree of many folders is listed side by side on the worker pool, so the test may run on
// several threads at once.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::FileScanner {

using PathTest = std::function<bool(const std::filesystem::path&)>;

inline constexpr int kUnlimitedDepth = std::numeric_limits<int>::max();

// What a scan does with a folder (the root included) that exists but cannot be listed: permission
// denied, an I/O error, or a root that is a file or FIFO. `fail` throws tolva::Error "The folder
// “<path>” couldn't be read: <cause>." once the scan is done, so that a store that cannot be read is
// never taken for an empty one; `passOver` leaves it out, for scans of folders the source does not
// own. A folder that is gone (a missing root) is empty either way.
enum class UnlistableFolders { passOver, fail };

// Throws as a scan with UnlistableFolders::fail does when the folder exists but cannot be listed.
void requireListableFolder(const std::filesystem::path& folder);

// Regular files below the root, within the depth, that pass the test, sorted by path.
std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root, int maximumDepth,
                                                  const PathTest& matching,
                                                  UnlistableFolders unlistable = UnlistableFolders::passOver);
// The same with no depth limit.
std::vector<std::filesystem::path> recursiveFiles(const std::filesystem::path& root, const PathTest& matching,
                                                  UnlistableFolders unlistable = UnlistableFolders::passOver);

// Folders below the root, within the depth, that pass the test, sorted by path. A matching folder
// is still entered, so nested matches are all returned.
std::vector<std::filesystem::path> recursiveDirectories(
    const std::filesystem::path& root, int maximumDepth, const PathTest& matching,
    UnlistableFolders unlistable = UnlistableFolders::passOver);

// What a head scan found of one file: its path, its status (links followed; taken from the open
// file when its head was read, else through its folder, or of the path when the file could not be
// opened), and what the digest made of the file's first bytes (absent when the file could not be
// opened or the digest gave nothing; for a head not read, what the caller put there).
struct FileHead {
    std::string path;
    std::uint64_t size = 0;
    double modificationTime = 0;  // seconds since 1970, with sub-second precision
    std::optional<std::string> digest;
};

using NameTest = std::function<bool(std::string_view name)>;
using HeadDigest = std::function<std::optional<std::string>(std::string_view head)>;
// Whether a file's head must be read, from its status alone; a caller that already knows what the
// digest would give puts that in `head.digest` and answers false.
using HeadNeeded = std::function<bool(FileHead& head)>;

// The regular files below the root whose names pass `matching`, as recursiveFiles(root, …) finds
// them and in its order, each with its status (links followed) taken through its folder as it is
// listed; no file is opened. Made for trees of thousands of folders and files, where every listing
// and status waits on the system: the folders are listed side by side on the worker pool.
std::vector<FileHead> scanFileStatuses(const std::filesystem::path& root, const NameTest& matching,
                                       UnlistableFolders unlistable = UnlistableFolders::passOver);

// Reads the heads of the files for which `needed` holds (all of them when it is empty), side by
// side on the worker pool: each is opened once (a FIFO is never waited on), its status taken again
// from the open file and its first `headBytes` bytes given to `digest`, which may run on several
// threads at once. A file that is no longer a regular file when it is opened is left out.
void readFileHeads(std::vector<FileHead>& heads, std::size_t headBytes, const HeadDigest& digest,
                   const HeadNeeded& needed = {});

// Both of the above, every head read. Memory: the heads found, not the bytes read.
std::vector<FileHead> scanFileHeads(const std::filesystem::path& root, const NameTest& matching,
                                    std::size_t headBytes, const HeadDigest& digest,
                                    UnlistableFolders unlistable = UnlistableFolders::passOver);

}  // namespace tolva::FileScanner
