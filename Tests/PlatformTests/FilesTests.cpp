/*
 * Tests the file helpers against a real temporary folder: atomic replacement of a file's content
 * and mode, folder creation with a mode, capped reads of regular files only, and status queries
 * with and without following links. FileSizeLimit lowers the process's file-size limit to force
 * write failures. Counting folder entries catches leftover temporary files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::files {
namespace {

using testing::TemporaryDirectory;

// lstat lets a link report its own mode. The 07777 mask keeps the permission, setuid, setgid and
// sticky bits and drops the file type.
unsigned permissions(const fs::path& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Counts entries, so a temporary file left beside the target shows up as one too many.
std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteFileAtomically, CreatesAndReplacesTheWholeContent) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "settings.json";
    writeFileAtomically(file, "first version, longer");
    EXPECT_EQ(readRegularFile(file), "first version, longer");
    // The embedded NUL must survive, so the content is built with an explicit length of 6.
    writeFileAtomically(file, std::string("sec\0nd", 6));
    EXPECT_EQ(readRegularFile(file), std::string("sec\0nd", 6));
    writeFileAtomically(file, "");
    EXPECT_EQ(readRegularFile(file), "");
    EXPECT_EQ(entryCount(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(WriteFileAtomically, OwnerOnlyGivesMode0600EvenOverAnOpenFile) {
    TemporaryDirectory dir;
    const fs::path file = dir.write("secret.json", "old");
    ::chmod(file.c_str(), 0644);
    writeFileAtomically(file, "{\"key\":\"value\"}", /*ownerOnly=*/true);
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(readRegularFile(file), "{\"key\":\"value\"}");
}

// Restores the file-size limit and the SIGXFSZ disposition when the test ends.
class FileSizeLimit {
public:
    // Lowers only the soft limit. SIGXFSZ would otherwise end the process when a write passes it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(WriteFileAtomically, FailureThrowsADescriptionAndLeavesTheOldFile) {
    TemporaryDirectory dir;
    const fs::path file = dir.write("data.json", "old content");
    try {
        // Declared inside try, so the limit is lifted during unwinding, before the catch and the
        // checks that read files.
        FileSizeLimit limit(4);
        writeFileAtomically(file, "new content that does not fit");
        ADD_FAILURE() << "expected a tolva::Error";
    } catch (const Error& error) {
        EXPECT_NE(error.description().find("data.json"), std::string::npos) << error.description();
    }
    EXPECT_EQ(readRegularFile(file), "old content");
    EXPECT_EQ(entryCount(dir.path()), 1u) << "the temporary file is removed";

    // A target that is a folder cannot be replaced: the folder and its content stay.
    const fs::path asFolder = dir.path() / "taken";
    fs::create_directory(asFolder);
    dir.write("taken/inside.txt", "kept");
    EXPECT_THROW(writeFileAtomically(asFolder, "new"), Error);
    EXPECT_EQ(readRegularFile(asFolder / "inside.txt"), "kept");
    // The two entries are data.json and the folder itself, so nothing was added.
    EXPECT_EQ(entryCount(dir.path()), 2u);

    // A missing parent folder is an error here, not something the call creates.
    EXPECT_THROW(writeFileAtomically(dir.path() / "missing" / "file.json", "x"), Error);
}

TEST(CreateDirectories, CreatesMissingParentsWithTheMode) {
    TemporaryDirectory dir;
    const fs::path deep = dir.path() / "Library" / "Application Support" / "Tolva";
    // Every missing level gets the mode, as the check on Library shows.
    EXPECT_TRUE(createDirectories(deep, 0700));
    EXPECT_EQ(permissions(deep), 0700u);
    EXPECT_EQ(permissions(dir.path() / "Library"), 0700u);
    EXPECT_TRUE(createDirectories(deep, 0755)) << "an existing folder is no failure";
    EXPECT_EQ(permissions(deep), 0700u) << "an existing folder keeps its mode";
    // A trailing slash is accepted.
    EXPECT_TRUE(createDirectories(dir.string() + "/a/b/", 0755));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));

    dir.write("file", "x");
    // A file in the way fails, both at the path itself and as a parent.
    EXPECT_FALSE(createDirectories(dir.path() / "file", 0755));
    EXPECT_FALSE(createDirectories(dir.path() / "file" / "below", 0755));

    // The throwing form says which folder and why.
    EXPECT_NO_THROW(requireDirectories(deep, 0700));
    try {
        requireDirectories(dir.path() / "file", 0755);
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.description(), "The folder \u201c" + (dir.path() / "file").string() +
                                           "\u201d couldn't be created: Not a directory.");
    }
}

TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheCap) {
    TemporaryDirectory dir;
    const fs::path file = dir.write("data.txt", "0123456789");
    EXPECT_EQ(readRegularFile(file), "0123456789");
    EXPECT_EQ(readRegularFile(file, 10), "0123456789");
    // The cap is inclusive: a ten-byte file reads with a cap of 10 and fails with 9.
    EXPECT_EQ(readRegularFile(file, 9), std::nullopt);
    EXPECT_EQ(readRegularFile(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(readRegularFile(dir.path()), std::nullopt);
    // A device is refused even under a generous cap.
    EXPECT_EQ(readRegularFile("/dev/zero", 1 << 20), std::nullopt);

    fs::create_symlink(file, dir.path() / "link");
    EXPECT_EQ(readRegularFile(dir.path() / "link"), "0123456789") << "links are followed";
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_EQ(readRegularFile(dir.path() / "dangling"), std::nullopt);
}

// Opening a FIFO for reading blocks until a writer appears. So returning at all shows the FIFO is
// turned away, directly or through a link.
TEST(ReadRegularFile, AFifoWithoutWriterDoesNotHang) {
    TemporaryDirectory dir;
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readRegularFile(fifo), std::nullopt);
    fs::create_symlink(fifo, dir.path() / "link-to-pipe");
    EXPECT_EQ(readRegularFile(dir.path() / "link-to-pipe"), std::nullopt);
}

TEST(FileStatus, DescribesEntriesWithAndWithoutFollowingLinks) {
    TemporaryDirectory dir;
    const fs::path file = dir.write("data.txt", "12345");
    // times[0] is the access time and times[1] the modification time. Here that is 1700000000 s
    // plus 250000000 ns, read back as 1700000000.25.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    fs::create_symlink(file, dir.path() / "link");

    const FileInfo info = files::status(file);
    EXPECT_TRUE(info.exists);
    EXPECT_TRUE(info.isRegular);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(info.size, 5u);
    EXPECT_DOUBLE_EQ(info.modificationTime, 1700000000.25);
    EXPECT_NE(info.inode, 0u);

    const FileInfo link = files::linkStatus(dir.path() / "link");
    EXPECT_TRUE(link.exists);
    EXPECT_TRUE(link.isSymlink);
    EXPECT_FALSE(link.isRegular);
    const FileInfo followed = files::status(dir.path() / "link");
    EXPECT_TRUE(followed.isRegular);
    EXPECT_FALSE(followed.isSymlink);
    // status follows the link to the same inode as the file.
    EXPECT_EQ(followed.inode, info.inode);

    EXPECT_TRUE(files::status(dir.path()).isDirectory);
    EXPECT_FALSE(files::status(dir.path() / "missing").exists);
    // A dangling link exists as a link but not as its target.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    EXPECT_TRUE(files::linkStatus(dir.path() / "dangling").exists);
    EXPECT_FALSE(files::status(dir.path() / "dangling").exists);
}

// The birth time stays when the modification time is set back, where the file system records one.
TEST(FileStatus, CreationTimeIsTheBirthTime) {
    TemporaryDirectory dir;
    EXPECT_EQ(creationTime(dir.path() / "missing"), std::nullopt);
    timeval before{};
    ::gettimeofday(&before, nullptr);
    const fs::path file = dir.write("data.txt", "x");
    // The modification time is set far before the file was made. A creation time that merely
    // echoed it would fail the lower bound.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto created = creationTime(file);
    if (!created) GTEST_SKIP() << "this file system records no birth times";
    EXPECT_GE(*created, static_cast<double>(before.tv_sec - 1)) << "file times come from a coarse clock";
    EXPECT_EQ(creationTime(file), created);
    fs::create_symlink(file, dir.path() / "link");
    EXPECT_EQ(creationTime(dir.path() / "link"), created) << "links are followed";
}

}  // namespace
}  // namespace tolva::files
