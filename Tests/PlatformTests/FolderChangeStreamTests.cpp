/*
 * Tests a recursive folder watcher on a temporary tree. Each test builds folders, then starts a
 * stream whose handler feeds a shared EventLog, and waits until a probe file is reported so every
 * watch is in place. It then changes files and checks which paths were reported. Positive checks
 * block on the log's condition variable for up to kTimeout. Negative checks first call drain(), so
 * that anything the change reported is already logged. The EventLog is written on the stream's
 * thread and read on the test thread, and its one mutex guards both.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "Platform/FolderChangeStream.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Upper bound for every positive wait. A passing wait returns as soon as its path appears, so this
// much time is spent only when a check fails.
constexpr auto kTimeout = 15s;

// Every path any batch reported. Negative checks write a sentinel after the change that must not
// be reported and wait for it: one inotify queue keeps its order, so anything the change had
// reported would have come first.
class EventLog {
public:
    // The lambda captures this, so the log must outlive any stream that calls it. Each test's
    // stream is a local of the test body, which is destroyed before the fixture's log.
    FolderChangeStream::Handler handler() {
        return [this](std::vector<std::string> paths) {
            std::lock_guard lock(mutex_);
            // A set merges all batches, so the log records only whether a path was ever reported,
            // not how often or in which batch.
            seen_.insert(paths.begin(), paths.end());
            // Notified while still holding the lock, so a waiter cannot miss an insert that
            // happens between its check and its sleep.
            changed_.notify_all();
        };
    }

    // wait_for with a predicate checks before it blocks, so a path reported earlier returns true
    // at once. It returns false only if the path is still absent when the timeout runs out.
    bool waitFor(const fs::path& path, std::chrono::milliseconds timeout = kTimeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return seen_.contains(path.string()); });
    }

    // Does not wait. Call it only after drain() or after another wait that orders the events.
    bool contains(const fs::path& path) {
        std::lock_guard lock(mutex_);
        return seen_.contains(path.string());
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> seen_;
};

// Opens in append mode, so a missing file is created and an existing one is modified. The stream
// is closed when it goes out of scope at the end of the call.
void writeFile(const fs::path& path, std::string_view content = "x") {
    std::ofstream out(path, std::ios::app);
    out << content;
}

class FolderChangeStreamTest : public ::testing::Test {
protected:
    // The watched root sits one level below the temporary folder, which leaves room beside it for
    // folders that must stay unwatched or that act as extra roots.
    void SetUp() override {
        root = temp.path() / "root";
        fs::create_directories(root);
    }

    // A failed start returns null without waiting, so callers must check the pointer before using
    // it.
    std::unique_ptr<FolderChangeStream> startStream(std::vector<std::string> roots,
                                                    FolderChangeStream::Options options = {}) {
        auto stream = FolderChangeStream::start(std::move(roots), std::move(options), log.handler());
        if (stream) waitUntilWatching();
        return stream;
    }

    // The walk of the roots runs on the stream's thread before any event is read, so the first
    // probe seen means every watch is in place.
    void waitUntilWatching() {
        // The probe is appended to again on each 25 ms miss, because a write made before the
        // root's watch exists may never be seen. The probe path stays in the log afterwards.
        fs::path probe = root / ".probe";
        auto deadline = std::chrono::steady_clock::now() + kTimeout;
        do {
            writeFile(probe);
            if (log.waitFor(probe, 25ms)) return;
        } while (std::chrono::steady_clock::now() < deadline);
        FAIL() << "the stream never reported the probe";
    }

    // Writes a fresh sentinel in the root and waits until it is reported.
    void drain() {
        // The counter gives each drain a name that is not yet in the log, so an earlier sentinel
        // cannot satisfy this wait.
        fs::path sentinel = root / ("sentinel-" + std::to_string(++sentinels));
        writeFile(sentinel);
        ASSERT_TRUE(log.waitFor(sentinel));
    }

    testing::TemporaryDirectory temp;
    fs::path root;
    EventLog log;
    int sentinels = 0;
};

TEST_F(FolderChangeStreamTest, ReportsChangesInWatchedFoldersButNotReads) {
    fs::create_directories(root / "a" / "b");
    writeFile(root / "a" / "existing.txt", "old");
    auto stream = startStream({root.string()});
    ASSERT_TRUE(stream);

    // Opening the file and reading one byte must not count as a change; the drain below makes the
    // negative check meaningful.
    std::ifstream(root / "a" / "existing.txt").get();
    drain();
    EXPECT_FALSE(log.contains(root / "a" / "existing.txt"));

    writeFile(root / "top.txt");
    EXPECT_TRUE(log.waitFor(root / "top.txt"));
    writeFile(root / "a" / "b" / "deep.jsonl");
    EXPECT_TRUE(log.waitFor(root / "a" / "b" / "deep.jsonl"));
    writeFile(root / "a" / "existing.txt", "appended");
    EXPECT_TRUE(log.waitFor(root / "a" / "existing.txt"));
    // top.txt is already in the log from the write above, so its removal can only be drained, not
    // checked.
    fs::remove(root / "top.txt");
    drain();
    fs::rename(root / "a" / "b" / "deep.jsonl", root / "moved.jsonl");
    // A rename within the tree is expected to report the destination path.
    EXPECT_TRUE(log.waitFor(root / "moved.jsonl"));
}

TEST_F(FolderChangeStreamTest, WatchesNewSubfoldersAsTheyAppear) {
    auto stream = startStream({root.string()});
    ASSERT_TRUE(stream);

    // Created faster than the stream can add watches: what it finds in a new folder counts too.
    fs::create_directories(root / "new" / "a" / "b");
    writeFile(root / "new" / "a" / "b" / "first.txt");
    // The folders and the file may all exist before the stream has watched new/a/b, so this passes
    // only if new folders are searched for entries as they are added.
    EXPECT_TRUE(log.waitFor(root / "new" / "a" / "b" / "first.txt"));

    // A second write into the same folder checks that a watch was really placed there, not just
    // that the folder was scanned.
    writeFile(root / "new" / "a" / "b" / "second.txt");
    EXPECT_TRUE(log.waitFor(root / "new" / "a" / "b" / "second.txt"));
}

TEST_F(FolderChangeStreamTest, FolderMovedInsideTheTreeReportsUnderItsNewName) {
    fs::create_directories(root / "before" / "inner");
    auto stream = startStream({root.string()});
    ASSERT_TRUE(stream);

    fs::rename(root / "before", root / "after");
    // The renamed folder itself shows up under its new name before the write into it, which is why
    // it is waited on first.
    ASSERT_TRUE(log.waitFor(root / "after"));
    writeFile(root / "after" / "inner" / "x.txt");
    EXPECT_TRUE(log.waitFor(root / "after" / "inner" / "x.txt"));
    // Checked right after the new path arrived, so a report under the stale name from the same
    // write would already be logged.
    EXPECT_FALSE(log.contains(root / "before" / "inner" / "x.txt"));
}

TEST_F(FolderChangeStreamTest, StopsAtTheDepthLimit) {
    fs::create_directories(root / "l1" / "l2");
    FolderChangeStream::Options options;
    // From the checks below, depth 1 means root and its direct subfolders are watched, while l1's
    // subfolders are not.
    options.maxDepth = 1;
    auto stream = startStream({root.string()}, options);
    ASSERT_TRUE(stream);

    writeFile(root / "l1" / "l2" / "too-deep.txt");
    // A folder made at the limit is still reported as an entry of l1 (checked below), but nothing
    // written inside it is.
    fs::create_directories(root / "l1" / "new" / "inner");
    writeFile(root / "l1" / "new" / "inner" / "too-deep-too.txt");
    drain();
    EXPECT_FALSE(log.contains(root / "l1" / "l2" / "too-deep.txt"));
    EXPECT_FALSE(log.contains(root / "l1" / "new" / "inner" / "too-deep-too.txt"));
    EXPECT_TRUE(log.contains(root / "l1" / "new"));

    writeFile(root / "l1" / "shallow-enough.txt");
    EXPECT_TRUE(log.waitFor(root / "l1" / "shallow-enough.txt"));
}

TEST_F(FolderChangeStreamTest, DoesNotFollowSymbolicLinksBelowARoot) {
    fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    // The link is an entry of root, but its target is outside the tree and must receive no watch.
    fs::create_directory_symlink(outside, root / "link");
    auto stream = startStream({root.string()});
    ASSERT_TRUE(stream);

    writeFile(outside / "elsewhere.txt");
    drain();
    EXPECT_FALSE(log.contains(root / "link" / "elsewhere.txt"));
    // The outside path must not be reported under either the link's name or the target's name.
    EXPECT_FALSE(log.contains(outside / "elsewhere.txt"));
}

TEST_F(FolderChangeStreamTest, FollowsARootNamedByASymbolicLink) {
    fs::path target = temp.path() / "target";
    fs::create_directories(target);
    fs::create_directory_symlink(target, temp.path() / "named");
    // The second root is itself a symbolic link. Reports are expected under the name as given, not
    // under the target's path.
    auto stream = startStream({root.string(), (temp.path() / "named").string()});
    ASSERT_TRUE(stream);

    writeFile(target / "through-link.txt");
    EXPECT_TRUE(log.waitFor(temp.path() / "named" / "through-link.txt"));
}

TEST_F(FolderChangeStreamTest, ShallowFolderAndFoldersHoldingItWatchOnlyTheirOwnEntries) {
    fs::path home = root / "home";
    fs::create_directories(home / "projects");
    fs::create_directories(root / "sibling");
    FolderChangeStream::Options options;
    // The shallow entry carries a trailing slash while the root is given without one, and the test
    // expects the two to match.
    options.shallowFolders = {home.string() + "/"};
    auto stream = startStream({root.string(), home.string()}, options);
    ASSERT_TRUE(stream);

    writeFile(home / "projects" / "inside.txt");
    writeFile(root / "sibling" / "inside.txt");
    drain();
    // home is shallow, and root holds home, so root's own subfolder sibling is not watched deeply
    // either.
    EXPECT_FALSE(log.contains(home / "projects" / "inside.txt"));
    EXPECT_FALSE(log.contains(root / "sibling" / "inside.txt"));

    writeFile(home / "own-entry.txt");
    EXPECT_TRUE(log.waitFor(home / "own-entry.txt"));
    fs::create_directories(home / ".codex");
    // A new folder in a shallow folder is still one of its own entries, so its creation is
    // reported.
    EXPECT_TRUE(log.waitFor(home / ".codex"));
}

TEST_F(FolderChangeStreamTest, IgnoresTheOwnDataFolderExceptFoldersAskedForInsideIt) {
    fs::path support = root / "Application Support";
    fs::path own = support / "Tolva";
    fs::path imports = own / "Imports" / "Cursor";
    fs::create_directories(imports);
    fs::create_directories(support / "Cursor");
    FolderChangeStream::Options options;
    // own is a subfolder of root. Below, imports, which lies inside own, is also given as a root
    // and must still be watched.
    options.ignoredFolders = {own.string()};
    auto stream = startStream({root.string(), imports.string()}, options);
    ASSERT_TRUE(stream);

    writeFile(own / "library.sqlite-wal");
    fs::create_directories(own / "BundledSkills" / "skill");
    writeFile(own / "BundledSkills" / "skill" / "SKILL.md");
    drain();
    EXPECT_FALSE(log.contains(own / "library.sqlite-wal"));
    // Creating a subfolder of the ignored folder is not reported either.
    EXPECT_FALSE(log.contains(own / "BundledSkills"));
    EXPECT_FALSE(log.contains(own / "BundledSkills" / "skill" / "SKILL.md"));

    writeFile(imports / "export.md");
    EXPECT_TRUE(log.waitFor(imports / "export.md"));
    writeFile(support / "Cursor" / "state.vscdb");
    // A sibling of the ignored folder under the same parent is still watched.
    EXPECT_TRUE(log.waitFor(support / "Cursor" / "state.vscdb"));
}

TEST_F(FolderChangeStreamTest, KeepsWithinTheWatchBudgetShallowestFirst) {
    for (std::string child : {"a", "b", "c"}) {
        for (std::string grandchild : {"x", "y", "z"}) fs::create_directories(root / child / grandchild);
    }
    FolderChangeStream::Options options;
    // Root plus a, b and c use up the four watches, and none of the nine grandchildren gets one.
    // This is breadth-first order.
    options.watchBudget = 4;
    auto stream = startStream({root.string()}, options);
    ASSERT_TRUE(stream);

    EXPECT_EQ(stream->watchCount(), 4u);
    writeFile(root / "b" / "x" / "unwatched.txt");
    drain();
    EXPECT_FALSE(log.contains(root / "b" / "x" / "unwatched.txt"));
    writeFile(root / "c" / "watched.txt");
    EXPECT_TRUE(log.waitFor(root / "c" / "watched.txt"));
}

TEST_F(FolderChangeStreamTest, ReportsARootThatIsDeletedAndSkipsRootsThatAreNoFolders) {
    fs::path doomed = temp.path() / "doomed";
    fs::create_directories(doomed / "inner");
    writeFile(temp.path() / "file.txt");
    auto stream = startStream({root.string(), doomed.string(), (temp.path() / "file.txt").string(),
                               (temp.path() / "missing").string(), "relative/path"});
    ASSERT_TRUE(stream);
    // Five roots are given, but only root, doomed and doomed/inner are watched. The file, the
    // missing path and the relative path are skipped without failing start.
    EXPECT_EQ(stream->watchCount(), 3u);

    fs::remove_all(doomed);
    // Removing a watched root is reported under the root's own path.
    EXPECT_TRUE(log.waitFor(doomed));
}

TEST_F(FolderChangeStreamTest, BatchesWhatArrivesWithinTheLatency) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> batches;
    FolderChangeStream::Options options;
    options.latency = 200ms;
    // A separate handler records whole batches. No waitUntilWatching is possible here, because
    // that helper reads the fixture's log. The stream is declared after the locals it captures, so
    // it is destroyed before them.
    auto stream = FolderChangeStream::start({root.string()}, options, [&](std::vector<std::string> paths) {
        std::lock_guard lock(mutex);
        batches.push_back(std::move(paths));
        changed.notify_all();
    });
    ASSERT_TRUE(stream);

    // Written until a batch holds both files: the stream may have been still walking at first.
    auto bothInOneBatch = [&] {
        return std::any_of(batches.begin(), batches.end(), [&](const auto& batch) {
            std::set<std::string> paths(batch.begin(), batch.end());
            // The size test requires no duplicates: "one" is written twice within the latency but
            // must appear once in its batch.
            return paths.size() == batch.size() && paths.contains((root / "one").string()) &&
                   paths.contains((root / "two").string());
        });
    };
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        writeFile(root / "one");
        writeFile(root / "two");
        writeFile(root / "one");
        std::unique_lock lock(mutex);
        // The predicate runs under the lock the handler also takes. 500 ms leaves room for the 200
        // ms latency to pass and a batch to be delivered.
        found = changed.wait_for(lock, 500ms, bothInOneBatch);
    }
    EXPECT_TRUE(found);
}

// The default budget must lie between 1 and 65536, and must be at most half the system's inotify
// watch limit. The limit check runs only where that limit file can be read.
TEST(FolderChangeStreamBudgetTest, DefaultBudgetLeavesRoomForOtherPrograms) {
    std::size_t budget = FolderChangeStream::defaultWatchBudget();
    EXPECT_GE(budget, 1u);
    EXPECT_LE(budget, 65536u);
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    std::size_t limit = 0;
    if (in >> limit) {
        EXPECT_LE(budget, limit / 2);
    }
}

}  // namespace
}  // namespace tolva
