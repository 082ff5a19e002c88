#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Platform/Files.h"
#include "SourceAdapters/Support/FileScanner.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;

const FileScanner::PathTest everything = [](const fs::path&) { return true; };

class FileScannerTest : public ::testing::Test {
protected:
    // Paths relative to the root, for readable expectations.
    std::vector<std::string> relative(const std::vector<fs::path>& found) const {
        std::vector<std::string> names;
        for (const auto& path : found) names.push_back(path.string().substr(root.string().size() + 1));
        return names;
    }

    testing::TemporaryDirectory directory;
    fs::path root = directory.path() / "root";
};

TEST_F(FileScannerTest, DepthLimitsWhatIsReturnedAndEntered) {
    directory.write("root/1.txt", "");
    directory.write("root/a/2.txt", "");
    directory.write("root/a/b/3.txt", "");
    directory.write("root/a/b/c/4.txt", "");
    directory.write("root/a/b/c/d/5.txt", "");

    EXPECT_TRUE(FileScanner::recursiveFiles(root, 0, everything).empty());
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, 1, everything)),
              (std::vector<std::string>{"1.txt"}));
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, 4, everything)),
              (std::vector<std::string>{"1.txt", "a/2.txt", "a/b/3.txt", "a/b/c/4.txt"}));
    EXPECT_EQ(FileScanner::recursiveFiles(root, 3, everything).size(), 3u);
    EXPECT_EQ(FileScanner::recursiveFiles(root, everything).size(), 5u);

    EXPECT_EQ(relative(FileScanner::recursiveDirectories(root, 4, everything)),
              (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/d"}));
    EXPECT_EQ(relative(FileScanner::recursiveDirectories(root, 2, everything)),
              (std::vector<std::string>{"a", "a/b"}));
}

TEST_F(FileScannerTest, HiddenEntriesAreNeitherReturnedNorEnteredButAHiddenRootIsScanned) {
    directory.write("root/.hidden/match.jsonl", "");
    directory.write("root/.match.jsonl", "");
    directory.write("root/visible/match.jsonl", "");
    directory.write(".tool/x.jsonl", "");
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, everything)),
              (std::vector<std::string>{"visible/match.jsonl"}));
    EXPECT_EQ(FileScanner::recursiveFiles(directory.path() / ".tool", everything).size(), 1u);
}

TEST_F(FileScannerTest, SymbolicLinksAreNeverFollowedOrReturned) {
    directory.write("elsewhere/inside.txt", "");
    directory.write("root/real.txt", "");
    fs::create_directory_symlink(directory.path() / "elsewhere", root / "linked-folder");
    fs::create_symlink(root / "real.txt", root / "linked-file.txt");
    fs::create_directory_symlink(root, root / "loop");

    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, everything)),
              (std::vector<std::string>{"real.txt"}));
    EXPECT_TRUE(FileScanner::recursiveDirectories(root, 5, everything).empty());

    // A root that is itself a link to a folder is scanned.
    fs::create_directory_symlink(root, directory.path() / "root-link");
    EXPECT_EQ(FileScanner::recursiveFiles(directory.path() / "root-link", everything).size(), 1u);
}

TEST_F(FileScannerTest, SortsWholePathTexts) {
    for (const char* path : {"root/b/x", "root/a/x", "root/a-b/x", "root/B/x"}) directory.write(path, "");
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, everything)),
              (std::vector<std::string>{"B/x", "a-b/x", "a/x", "b/x"}));
}

TEST_F(FileScannerTest, SortsByCanonicalForm) {
    // A decomposed "é" (e + U+0301) sorts as the composed letter, after "f".
    for (const char* path : {"root/e\u0301/x", "root/f/x", "root/e/x"}) directory.write(path, "");
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, everything)),
              (std::vector<std::string>{"e/x", "f/x", "e\u0301/x"}));
}

TEST_F(FileScannerTest, MatchingFoldersAreStillEnteredAndTheTestSeesOnlyTheWantedType) {
    directory.write("root/chats/x.json", "");
    directory.write("root/p/chats/sub/chats/y.json", "");
    directory.write("root/p/chats.json", "");
    const auto named = [](const fs::path& path) {
        return path.filename() == "chats" || path.filename() == "chats.json";
    };
    EXPECT_EQ(relative(FileScanner::recursiveDirectories(root, FileScanner::kUnlimitedDepth, named)),
              (std::vector<std::string>{"chats", "p/chats", "p/chats/sub/chats"}));
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, named)), (std::vector<std::string>{"p/chats.json"}));
}

TEST_F(FileScannerTest, MissingFileOrUnreadableRootsGiveNothing) {
    EXPECT_TRUE(FileScanner::recursiveFiles(root, everything).empty());
    const auto file = directory.write("root", "not a folder");
    EXPECT_TRUE(FileScanner::recursiveFiles(file, everything).empty());
    fs::remove(file);

    directory.write("root/open/a.txt", "");
    directory.write("root/closed/b.txt", "");
    ::chmod((root / "closed").c_str(), 0);
    const auto found = relative(FileScanner::recursiveFiles(root, everything));
    ::chmod((root / "closed").c_str(), 0755);
    if (::geteuid() != 0) {
        EXPECT_EQ(found, (std::vector<std::string>{"open/a.txt"}));
    }
    EXPECT_FALSE(found.empty());
}

TEST_F(FileScannerTest, FifosAndOtherSpecialFilesAreNotRegularFiles) {
    fs::create_directories(root);
    ASSERT_EQ(::mkfifo((root / "pipe.jsonl").c_str(), 0600), 0);
    directory.write("root/real.jsonl", "");
    EXPECT_EQ(relative(FileScanner::recursiveFiles(root, everything)),
              (std::vector<std::string>{"real.jsonl"}));
}

// A head scan finds what recursiveFiles finds, in its order, and reads each file's first bytes and
// status once; folders and files are many enough here to be shared out over the worker pool.
TEST_F(FileScannerTest, HeadScansFindWhatRecursiveFilesFindsAndReadEachHead) {
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 12; ++file) {
            directory.write("root/p" + std::to_string(folder) + "/s/" + std::to_string(file) + ".jsonl",
                            "{\"n\":" + std::to_string(folder * 100 + file) + "}\nmore");
        }
    }
    // A folder of hundreds of files, whose statuses are taken in batches apart from its listing.
    for (int file = 0; file < 700; ++file)
        directory.write("root/big/" + std::to_string(file) + ".jsonl", std::string(file % 7, 'x'));
    directory.write("root/big/s/inner.jsonl", "inner");
    directory.write("root/big/skipped.txt", "not matched");
    directory.write("root/a-b/x.jsonl", "first");
    directory.write("root/a/x.jsonl", "");
    directory.write("root/e\u0301/x.jsonl", "composed");
    directory.write("root/skipped.txt", "not matched");
    directory.write("root/.hidden/x.jsonl", "hidden");
    ASSERT_EQ(::mkfifo((root / "pipe.jsonl").c_str(), 0600), 0);
    fs::create_symlink(root / "a-b/x.jsonl", root / "link.jsonl");

    const auto isJsonl = [](std::string_view name) { return name.ends_with(".jsonl"); };
    const auto heads =
        FileScanner::scanFileHeads(root, isJsonl, 4, [](std::string_view head) -> std::optional<std::string> {
            if (head.empty()) return std::nullopt;
            return std::string(head);
        });
    const auto expected = FileScanner::recursiveFiles(
        root, [&](const fs::path& path) { return isJsonl(path.filename().string()); });
    ASSERT_EQ(heads.size(), expected.size());
    ASSERT_EQ(heads.size(), 1064u);
    for (std::size_t i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(heads[i].path, expected[i].string());
        const files::FileInfo info = files::status(expected[i]);
        EXPECT_EQ(heads[i].size, info.size);
        EXPECT_EQ(heads[i].modificationTime, info.modificationTime);
        EXPECT_EQ(heads[i].digest, info.size == 0 ? std::nullopt
                                                  : std::optional<std::string>(
                                                        files::readRegularFile(expected[i])->substr(0, 4)));
    }
    EXPECT_TRUE(FileScanner::scanFileHeads(directory.path() / "missing", isJsonl, 4, [](std::string_view) {
                    return std::optional<std::string>();
                }).empty());
}

// Statuses come from the listing; a head is read only where the caller asks for it, and a file that
// is gone by then is left out, while one the caller knows keeps what the caller put in its digest.
TEST_F(FileScannerTest, HeadsAreReadOnlyWhereNeeded) {
    for (const char* name : {"a.jsonl", "b.jsonl", "c.jsonl", "gone.jsonl"})
        directory.write(std::string("root/p/") + name, name);
    const auto isJsonl = [](std::string_view name) { return name.ends_with(".jsonl"); };
    auto heads = FileScanner::scanFileStatuses(root, isJsonl);
    ASSERT_EQ(heads.size(), 4u);
    for (const auto& head : heads) {
        const files::FileInfo info = files::status(head.path);
        EXPECT_EQ(head.size, info.size);
        EXPECT_EQ(head.modificationTime, info.modificationTime);
        EXPECT_EQ(head.digest, std::nullopt);
    }
    fs::remove(root / "p/gone.jsonl");
    std::vector<std::string> asked;
    FileScanner::readFileHeads(
        heads, 3, [](std::string_view head) { return std::optional<std::string>(head); },
        [&](FileScanner::FileHead& head) {
            asked.push_back(head.path);
            if (!head.path.ends_with("b.jsonl")) return true;
            head.digest = "known";
            return false;
        });
    EXPECT_EQ(asked.size(), 4u);
    std::vector<std::optional<std::string>> digests;
    for (const auto& head : heads) digests.push_back(head.digest);
    EXPECT_EQ(digests, (std::vector<std::optional<std::string>>{"a.j", "known", "c.j"}));
}

}  // namespace
}  // namespace tolva
