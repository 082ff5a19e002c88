// The library file under the real `tolva` processes: reads that find no library, syncs killed at
// random moments of a large import, two syncs at once and a sync under many readers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/Json.h"
#include "Platform/SQLiteConnection.h"
#include "TestSupport/LibrarySnapshot.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TolvaCommandTests/TolvaProcess.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CommandRun;
using testing::runCommand;
using testing::TolvaProcess;

// Whether the run ended well with an envelope that says so; what went wrong otherwise.
::testing::AssertionResult succeeded(const CommandRun& run) {
    const auto envelope = parseJsonDocument(run.output);
    if (run.exitCode == 0 && envelope && (*envelope)["ok"] == true) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "exit " << run.exitCode << ": " << run.output;
}

bool isEmptyFolder(const fs::path& path) { return fs::directory_iterator(path) == fs::directory_iterator(); }

TEST(LibraryFileSafetyTests, ReadsWithoutALibraryAnswerAsAnEmptyLibraryDoesAndCreateNothing) {
    testing::TemporaryDirectory withoutLibrary, withEmptyLibrary;
    ASSERT_TRUE(succeeded(runCommand(withEmptyLibrary.string(), {"sync"})));
    const std::vector<std::vector<std::string>> reads = {
        {"list", "conversations"},
        {"list", "messages", "--client", "claude"},
        {"get", "conversation", "claude:missing"},
        {"search", "messages", "--text", "cache"},
        {"analyze", "breakdown", "--by", "model", "--metric", "conversation_count"},
        {"analyze", "trend", "--metric", "total_tokens", "--bucket", "week"},
        {"analyze", "cooccurrence", "--entity", "tool"},
        {"analyze", "usage"},
    };
    for (const auto& words : reads) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        const CommandRun empty = runCommand(withEmptyLibrary.string(), words);
        const CommandRun none = runCommand(withoutLibrary.string(), words);
        EXPECT_EQ(none.exitCode, empty.exitCode);
        EXPECT_EQ(none.output, empty.output);
    }
    EXPECT_TRUE(isEmptyFolder(withoutLibrary.path()));

    // The root as home, where no library can be (and, as root, one would otherwise be made).
    const bool rootHadLibrary = fs::exists("/Library");
    EXPECT_TRUE(succeeded(runCommand("/", {"list", "conversations"})));
    EXPECT_EQ(fs::exists("/Library"), rootHadLibrary);
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A read never writes the library: one an earlier version wrote is left as it was, byte for byte
// and with no file beside it, and the read says which command upgrades it. That sync does, and the
// read then answers.
TEST(LibraryFileSafetyTests, AReadOfAnOlderLibraryChangesNothingAndNamesTheSyncThatUpgradesIt) {
    testing::TemporaryDirectory home;
    ASSERT_TRUE(succeeded(runCommand(home.string(), {"sync"})));
    const fs::path library = AppRuntimeEnvironment(home.path()).libraryFileURL();
    // As a version before the last cursor reset left it; the last connection to close copies the
    // log in and removes it.
    SQLiteConnection(library.string(), {})
        .execute("DELETE FROM tolva_migrations WHERE identifier = 'v7_sources_read_again'");
    const std::string before = contentOf(library);
    ASSERT_FALSE(before.empty());

    const CommandRun read = runCommand(home.string(), {"list", "conversations"});
    EXPECT_EQ(read.exitCode, 1);
    const auto envelope = parseJsonDocument(read.output);
    ASSERT_TRUE(envelope) << read.output;
    EXPECT_EQ((*envelope)["error"], "The library \u201c" + library.string() +
                                        "\u201d was written by an earlier version of Tolva; run `tolva sync` "
                                        "once to upgrade it.");
    EXPECT_EQ(contentOf(library), before);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(library.parent_path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"library.sqlite"});

    ASSERT_TRUE(succeeded(runCommand(home.string(), {"sync"})));
    EXPECT_TRUE(succeeded(runCommand(home.string(), {"list", "conversations"})));
}

// A Claude Code home large enough that a sync of it takes a good part of a second.
void writeLargeClaudeHome(const testing::TemporaryDirectory& home) {
    constexpr int kSessions = 120, kTurns = 8;
    const std::string filler(160, 'x');
    for (int s = 0; s < kSessions; ++s) {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", s);
        const std::string project = "-work-project" + std::to_string(s % 12);
        std::string transcript;
        std::string parent = "null";
        for (int t = 0; t < kTurns; ++t) {
            for (const char* role : {"user", "assistant"}) {
                const std::string uuid = std::string(id) + "-" + role[0] + std::to_string(t);
                const std::string text =
                    std::string(role[0] == 'u' ? "Why does session " : "Because session ") +
                    std::to_string(s) + " turn " + std::to_string(t) + " touch the checkout cache " + filler;
                char timestamp[32];
                std::snprintf(timestamp, sizeof timestamp, "2025-10-%02dT%02d:%02d:%02d.000Z", 1 + s % 28,
                              t % 24, s % 60, role[0] == 'u' ? 1 : 9);
                std::string message = std::string(R"({"role":")") + role + R"(","content":)";
                if (role[0] == 'u') {
                    message += "\"" + text + "\"}";
                } else {
                    message +=
                        R"([{"type":"text","text":")" + text +
                        R"("}],"model":"claude-sonnet-4-5","usage":{"input_tokens":120,"output_tokens":30}})";
                }
                transcript += std::string(R"({"type":")") + role + R"(","uuid":")" + uuid +
                              R"(","parentUuid":)" + parent + R"(,"sessionId":")" + id +
                              R"(","cwd":"/work/)" + project.substr(6) +
                              R"(","isSidechain":false,"timestamp":")" + std::string(timestamp) +
                              R"(","message":)" + message + "}\n";
                parent = "\"" + uuid + "\"";
            }
        }
        home.write(".claude/projects/" + project + "/" + id + ".jsonl", transcript);
    }
}

// A large home, the library a clean sync of it gives and how long that sync took, made once for
// the tests of the suite; each test starts without a library.
class LargeImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = std::make_unique<testing::TemporaryDirectory>();
        writeLargeClaudeHome(*home);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(succeeded(runCommand(home->string(), {"sync"})));
        cleanSyncTime = std::chrono::steady_clock::now() - started;
        cleanSnapshot = snapshot();
        ASSERT_NE(cleanSnapshot.find("claude:00000000-0000-4000-8000-000000000119"), std::string::npos);
    }
    static void TearDownTestSuite() { home.reset(); }
    void SetUp() override {
        ASSERT_FALSE(cleanSnapshot.empty());
        fs::remove_all(library().parent_path());
    }

    static fs::path library() { return AppRuntimeEnvironment(home->path()).libraryFileURL(); }
    static std::string snapshot() {
        TolvaDatabase database(AppRuntimeEnvironment(home->path()));
        return testing::librarySnapshot(database, {"checkout"});
    }

    static inline std::unique_ptr<testing::TemporaryDirectory> home;
    static inline std::chrono::steady_clock::duration cleanSyncTime{};
    static inline std::string cleanSnapshot;
};

TEST_F(LargeImportTest, ASyncKilledAtAnyMomentLeavesAWholeLibraryThatTheNextSyncCompletes) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> moment(0.05, 0.95);
    for (int kill = 0; kill < 3; ++kill) {
        const auto after =
            std::chrono::duration_cast<std::chrono::microseconds>(cleanSyncTime * moment(random));
        SCOPED_TRACE("killed after " + std::to_string(after.count()) + " µs");
        {
            TolvaProcess sync(home->string(), {"sync"});
            std::this_thread::sleep_for(after);
            sync.kill();
        }
        if (fs::exists(library())) {
            SQLiteConnection check(library().string(),
                                   {.readOnly = false, .create = false, .busyTimeout = 5s});
            EXPECT_EQ(check.queryText("PRAGMA integrity_check"), "ok");
        }
        EXPECT_TRUE(succeeded(runCommand(home->string(), {"list", "conversations", "--limit", "3"})));
    }
    ASSERT_TRUE(succeeded(runCommand(home->string(), {"sync"})));
    EXPECT_EQ(snapshot(), cleanSnapshot);
    // A first sync is built in a file of its own: what a killed one left is gone after the next.
    for (const auto& entry : fs::directory_iterator(library().parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "library.sqlite" || name == "library.sqlite-wal" || name == "library.sqlite-shm")
            << name;
    }
}

TEST_F(LargeImportTest, TwoSyncsAtOnceBothSucceedAndLoseNothing) {
    TolvaProcess first(home->string(), {"sync"}), second(home->string(), {"sync"});
    EXPECT_TRUE(succeeded(first.finish()));
    EXPECT_TRUE(succeeded(second.finish()));
    EXPECT_EQ(snapshot(), cleanSnapshot);
}

TEST_F(LargeImportTest, ReadersDuringASyncAreNeverToldTheLibraryIsBusy) {
    constexpr int kReaders = 20;
    std::atomic<bool> syncing{true};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    TolvaProcess sync(home->string(), {"sync"});
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            const std::vector<std::string> words =
                r % 2 == 0
                    ? std::vector<std::string>{"list", "conversations", "--limit", "5"}
                    : std::vector<std::string>{"search", "messages", "--text", "checkout", "--limit", "5"};
            do {
                const CommandRun run = runCommand(home->string(), words);
                ++reads;
                if (!succeeded(run)) {
                    std::lock_guard lock(failuresMutex);
                    failures.push_back(run.output);
                }
                std::this_thread::sleep_for(100ms);  // the readers share the machine with the sync
            } while (syncing);
        });
    }
    const CommandRun synced = sync.finish();
    syncing = false;
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(succeeded(synced));
    EXPECT_GE(reads.load(), kReaders);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed reads, the first: " << failures.front();
    EXPECT_EQ(snapshot(), cleanSnapshot);
}

}  // namespace
}  // namespace tolva
