/*
 * Tests a FolderWatcher that gathers received path batches over a quiet period and delivers them
 * to a callback on its own thread, and that watches real folders in a temporary home. Deliveries
 * records each callback with its arrival time, and can hold the watcher's thread inside a callback
 * behind a gate so later batches queue until the gate opens. The fixture builds the environment on
 * the temporary home and a watcher with a 50 ms debounce. holdTheWatcher has to run before the
 * batches whose merging a test checks. The folder tests first write a probe until it is delivered,
 * because watching starts asynchronously, then use sentinel files to know that earlier writes have
 * been delivered or dropped.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "AppUI/LiveSync/FolderWatcher.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// The seconds value handed to the watcher. kDebounceDuration is the same span as a duration, for
// timing checks, so the two must change together.
constexpr double kDebounce = 0.05;
constexpr auto kDebounceDuration = 50ms;
// Only an upper bound on waits: a passing wait returns as soon as its condition holds.
constexpr auto kTimeout = 15s;

// Records each delivery with the time it arrived. While the gate is closed, the callback holds
// the watcher's thread after recording, so batches received meanwhile can only be delivered once
// it opens: the tests below need no assumption about how fast the machine is.
class Deliveries {
public:
    FolderWatcher::Callback callback() {
        // Captures this, so Deliveries must outlive the watcher. The fixture declares `deliveries`
        // before `watcher`, so the watcher is destroyed first.
        return [this](std::vector<std::string> paths) {
            std::unique_lock lock(mutex_);
            list_.push_back({SteadyClock::now(), std::move(paths)});
            // Wakes waitForCount and waitForPath, which recheck their predicates under the lock.
            changed_.notify_all();
            // wait releases the mutex while blocked, so tests can read the list and open the gate
            // while the watcher's thread is held here.
            changed_.wait(lock, [&] { return gateOpen_; });
        };
    }

    void closeGate() { setGate(false); }
    void openGate() { setGate(true); }

    // Waits until there are at least `count` deliveries.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = kTimeout) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns false only when the timeout passes with the predicate
        // still false.
        return changed_.wait_for(lock, timeout, [&] { return list_.size() >= count; });
    }

    bool waitForPath(const fs::path& path, std::chrono::milliseconds timeout = kTimeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return containsLocked(path.string()); });
    }

    bool contains(const fs::path& path) {
        std::lock_guard lock(mutex_);
        return containsLocked(path.string());
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return list_.size();
    }

    std::vector<std::string> paths(std::size_t index) {
        std::lock_guard lock(mutex_);
        return list_.at(index).second;
    }

    SteadyClock::time_point time(std::size_t index) {
        std::lock_guard lock(mutex_);
        return list_.at(index).first;
    }

private:
    void setGate(bool open) {
        std::lock_guard lock(mutex_);
        gateOpen_ = open;
        // Wakes a callback blocked on the gate. Waiters for counts or paths wake too, recheck and
        // sleep again.
        changed_.notify_all();
    }

    // The caller must already hold mutex_.
    bool containsLocked(const std::string& path) const {
        return std::any_of(list_.begin(), list_.end(), [&](const auto& delivery) {
            return std::find(delivery.second.begin(), delivery.second.end(), path) != delivery.second.end();
        });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    // Open by default, so every delivery returns at once unless a test closes the gate.
    bool gateOpen_ = true;
    std::vector<std::pair<SteadyClock::time_point, std::vector<std::string>>> list_;
};

class FolderWatcherTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order (home, environment, deliveries, watcher), so
    // the environment exists and the callback is ready before the watcher is built.
    FolderWatcherTest()
        : environment(home.path()),
          watcher(std::make_unique<FolderWatcher>(kDebounce, deliveries.callback(), environment)) {}

    // Holds the watcher's thread inside a first delivery, of "/first".
    void holdTheWatcher() {
        deliveries.closeGate();
        // receive feeds a batch straight in, without the file system, so its contents are exact.
        watcher->receive({"/first"});
        ASSERT_TRUE(deliveries.waitForCount(1));
    }

    // Gives a delivery that should not come time to show up.
    void settle() { std::this_thread::sleep_for(6 * kDebounceDuration); }

    testing::TemporaryDirectory home;
    AppRuntimeEnvironment environment;
    Deliveries deliveries;
    std::unique_ptr<FolderWatcher> watcher;
};

TEST_F(FolderWatcherTest, DeliversTheBatchesOfOneQuietPeriodOnceSortedAndWithoutDuplicates) {
    holdTheWatcher();
    watcher->receive({"/b", "/a"});
    watcher->receive({"/c", "/a"});
    // 150 ms after the first two batches, three debounce periods, before a third batch arrives.
    std::this_thread::sleep_for(3 * kDebounceDuration);
    auto lastBatch = SteadyClock::now();
    watcher->receive({"/b"});
    deliveries.openGate();

    ASSERT_TRUE(deliveries.waitForCount(2));
    // "/a" came twice and "/b" twice, yet they merge into one sorted batch of three paths.
    EXPECT_EQ(deliveries.paths(1), (std::vector<std::string>{"/a", "/b", "/c"}));
    // The last batch restarted the quiet period, although the first came long before.
    EXPECT_GE(deliveries.time(1) - lastBatch, kDebounceDuration);
    settle();
    // No third delivery: the merged batch went out once.
    EXPECT_EQ(deliveries.count(), 2u);
}

TEST_F(FolderWatcherTest, EmptyBatchesDoNotRestartTheQuietPeriod) {
    watcher->receive({"/a"});
    auto deadline = SteadyClock::now() + kTimeout;
    while (!deliveries.waitForCount(1, 10ms) && SteadyClock::now() < deadline) watcher->receive({});
    ASSERT_EQ(deliveries.count(), 1u);
    EXPECT_EQ(deliveries.paths(0), std::vector<std::string>{"/a"});
}

TEST_F(FolderWatcherTest, StopDropsWhatIsPendingAndTheWatcherStaysUsable) {
    watcher->stop();  // never started: nothing happens
    holdTheWatcher();
    watcher->receive({"/dropped"});
    // The pending "/dropped" is discarded while the watcher is still held, and a second stop in a
    // row does nothing more.
    watcher->stop();
    watcher->stop();
    deliveries.openGate();
    settle();
    EXPECT_EQ(deliveries.count(), 1u);

    // After stop, a new batch is gathered and delivered as usual.
    watcher->receive({"/later"});
    ASSERT_TRUE(deliveries.waitForCount(2));
    EXPECT_EQ(deliveries.paths(1), std::vector<std::string>{"/later"});
}

TEST_F(FolderWatcherTest, DestructionDeliversNothingMore) {
    holdTheWatcher();
    watcher->receive({"/never"});
    // The reset runs on another thread so that this thread can open the gate while the watcher's
    // thread is still inside the first delivery.
    std::thread destroyer([&] { watcher.reset(); });
    deliveries.openGate();
    destroyer.join();
    EXPECT_EQ(deliveries.count(), 1u);
}

class FolderWatcherFoldersTest : public FolderWatcherTest {
protected:
    static void writeFile(const fs::path& path) {
        fs::create_directories(path.parent_path());
        // Append mode changes the file even when it already exists, so each call gives a fresh
        // change.
        std::ofstream(path, std::ios::app) << "x";
    }

    // The stream walks its folders on its own thread: write until the probe is delivered.
    void waitUntilWatching(const fs::path& folder) {
        fs::path probe = folder / ".probe";
        auto deadline = SteadyClock::now() + kTimeout;
        do {
            writeFile(probe);
            // Each attempt waits 200 ms, then writes the probe again.
            if (deliveries.waitForPath(probe, 200ms)) return;
        } while (SteadyClock::now() < deadline);
        FAIL() << "the watcher never delivered the probe";
    }

    // Writes a sentinel and waits for it: anything written before would have been delivered.
    void drain(const fs::path& folder) {
        // Each drain uses a new numbered name, so a sentinel delivered by an earlier drain cannot
        // satisfy this wait.
        fs::path sentinel = folder / ("sentinel-" + std::to_string(++sentinels));
        writeFile(sentinel);
        ASSERT_TRUE(deliveries.waitForPath(sentinel));
    }

    int sentinels = 0;
};

TEST_F(FolderWatcherFoldersTest, DeliversChangesBelowTheWatchedFolders) {
    fs::path projects = home.path() / ".claude" / "projects";
    fs::create_directories(projects / "project");
    // One of the folders does not exist; watching the real one must still work.
    watcher->start({projects.string(), (home.path() / "missing").string()});
    waitUntilWatching(projects);

    writeFile(projects / "project" / "session.jsonl");
    EXPECT_TRUE(deliveries.waitForPath(projects / "project" / "session.jsonl"));
}

TEST_F(FolderWatcherFoldersTest, WatchesTheHomeFolderOnlyForItsOwnEntries) {
    fs::create_directories(home.path() / "Projects" / "app");
    watcher->start({home.path().string()});
    waitUntilWatching(home.path());

    writeFile(home.path() / "Projects" / "app" / ".aider.chat.history.md");
    drain(home.path());
    // A file two levels below the home folder is not delivered, even though the home folder is
    // watched.
    EXPECT_FALSE(deliveries.contains(home.path() / "Projects" / "app" / ".aider.chat.history.md"));

    fs::create_directories(home.path() / ".codex");
    // A new entry directly in the home folder is delivered.
    EXPECT_TRUE(deliveries.waitForPath(home.path() / ".codex"));
}

// The XDG base folders, like the home folder, are watched for their own entries only; the library's
// folder and the settings' folder in them not at all, while the import folder asked for by name is.
TEST_F(FolderWatcherFoldersTest, IgnoresTheLibrarysOwnWritesButNotCursorImports) {
    const fs::path data = environment.dataHomeDirectory, config = environment.configHomeDirectory;
    fs::create_directories(environment.cursorImportDirectory);
    fs::create_directories(data / "goose");
    fs::create_directories(config);
    watcher->start({data.string(), config.string(), (data / "goose").string(),
                    environment.cursorImportDirectory.string()});
    waitUntilWatching(data / "goose");

    writeFile(environment.applicationSupportDirectory / "library.sqlite-wal");
    writeFile(environment.settingsFileURL);
    // All three writes come before the sentinel, so their absence once it arrives means they were
    // filtered out, not merely late.
    writeFile(data / "other-app" / "cache" / "entry");
    drain(data / "goose");
    EXPECT_FALSE(deliveries.contains(environment.applicationSupportDirectory / "library.sqlite-wal"));
    EXPECT_FALSE(deliveries.contains(environment.settingsFileURL));
    EXPECT_FALSE(deliveries.contains(environment.settingsFileURL.parent_path()));
    EXPECT_FALSE(deliveries.contains(data / "other-app" / "cache" / "entry"));

    writeFile(environment.cursorImportDirectory / "export.md");
    EXPECT_TRUE(deliveries.waitForPath(environment.cursorImportDirectory / "export.md"));
}

TEST_F(FolderWatcherFoldersTest, StartingWithNoFoldersStopsTheWatcher) {
    fs::path folder = home.path() / ".gemini" / "tmp";
    fs::create_directories(folder);
    watcher->start({folder.string()});
    waitUntilWatching(folder);

    // An empty folder list stops watching. settle then allows 300 ms for any stray delivery.
    watcher->start({});
    writeFile(folder / "chat.json");
    settle();
    EXPECT_FALSE(deliveries.contains(folder / "chat.json"));
}

}  // namespace
}  // namespace tolva
