/*
 * Each test starts from a freshly generated synthetic home: the fixture's SetUp runs
 * generateSyntheticHome on small fixed options and keeps the report, and the tests then read the
 * result back from disk. They check that the log and JSON files parse, that each tool's store sits
 * at its expected path, and that the SQLite stores hold linked rows. They also check that sizes
 * stay inside the budget and that every registered source adapter imports its store. The last test
 * checks that a second run with the same options reproduces every file byte for byte, with the
 * same modification times.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "AppCore/Kinds.h"
#include "Platform/SQLiteConnection.h"
#include "SourceAdapters/SourceAdapterRegistry.h"
#include "SyntheticHome.h"
#include "TestSupport/TemporaryDirectory.h"

namespace tolva::bench {
namespace {

namespace fs = std::filesystem;

// A fixed seed and a 0.15 budget for every source keep the home small and reproducible. The size
// test's bounds of 100,000 to 400,000 bytes bracket that budget, and the determinism test rebuilds
// from these same options with only the worker count changed.
SyntheticHomeOptions tinyHome(const fs::path& home) {
    SyntheticHomeOptions options;
    options.home = home;
    options.seed = 7;
    options.projects = 5;
    options.workers = 4;
    for (const auto& name : sourceNames()) options.megabytes[name] = 0.15;
    return options;
}

std::string readFile(const fs::path& path) {
    // Binary mode leaves bytes unaltered, so contents compare exactly between two generations.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Relative path to content and modification time, for every file under the folder.
std::map<std::string, std::pair<std::string, std::int64_t>> snapshot(const fs::path& folder) {
    std::map<std::string, std::pair<std::string, std::int64_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        struct stat info {};
        // stat gives nanosecond modification times, which are then truncated to milliseconds. For
        // example, 12 s and 345,678,901 ns become 12,345, so only sub-millisecond differences go
        // unseen.
        stat(entry.path().c_str(), &info);
        std::int64_t millis =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        // Keys are relative to the folder, so two generations at the same home path line up by
        // name.
        files[fs::relative(entry.path(), folder).string()] = {readFile(entry.path()), millis};
    }
    return files;
}

SQLiteConnection readOnly(const fs::path& database) {
    // The connection is opened read-only and without create, so queries inspect the generated
    // databases without writing to them.
    return SQLiteConnection(database.string(),
                            {.readOnly = true, .create = false, .busyTimeout = std::nullopt});
}

std::int64_t count(const fs::path& database, const std::string& sql) {
    // A query that yields no text falls back to -1, which fails every greater-than-zero
    // expectation built on it.
    return std::stoll(readOnly(database).queryText(sql).value_or("-1"));
}

std::int64_t rowCount(const fs::path& database, const std::string& table) {
    // The table name is pasted into the SQL as is; callers pass only fixed names.
    return count(database, "SELECT count(*) FROM " + table);
}

class SyntheticHomeTest : public ::testing::Test {
protected:
    // Generation runs before every test, so each test gets its own home inside a fresh temporary
    // directory.
    void SetUp() override { report_ = generateSyntheticHome(tinyHome(home())); }
    fs::path home() const { return directory_.path() / "home"; }

    testing::TemporaryDirectory directory_;
    SyntheticHomeReport report_;
};

TEST_F(SyntheticHomeTest, EveryLogLineAndJSONFileParses) {
    int lines = 0, documents = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home())) {
        if (!entry.is_regular_file()) continue;
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".jsonl") {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                // Parsing with exceptions off yields a discarded value on bad input. That value is
                // not an object, so a malformed line fails the assertion instead of throwing.
                auto value = nlohmann::json::parse(line, nullptr, false);
                ASSERT_TRUE(value.is_object()) << entry.path() << ": " << line.substr(0, 200);
                ++lines;
            }
        } else if (entry.path().extension() == ".json") {
            auto value = nlohmann::json::parse(readFile(entry.path()), nullptr, false);
            ASSERT_FALSE(value.is_discarded()) << entry.path();
            ++documents;
        }
    }
    // The lower bounds keep the test from passing trivially when files are missing or empty.
    EXPECT_GT(lines, 300);
    EXPECT_GT(documents, 5);
}

TEST_F(SyntheticHomeTest, StoresLieWhereTheToolsKeepThem) {
    // This counts regular files whose full path ends with the suffix, so a suffix starting with a
    // slash, such as /events.jsonl, matches only that exact file name. A missing folder counts as
    // zero instead of making the iterator throw.
    auto count = [&](const fs::path& folder, const std::string& suffix) {
        int found = 0;
        if (!fs::exists(folder)) return 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            std::string path = entry.path().string();
            if (entry.is_regular_file() && path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                ++found;
            }
        }
        return found;
    };
    EXPECT_GT(count(home() / ".claude" / "projects", ".jsonl"), 1);
    EXPECT_TRUE(fs::exists(home() / ".claude" / "history.jsonl"));
    EXPECT_GT(count(home() / ".codex" / "sessions", ".jsonl") +
                  count(home() / ".codex" / "archived_sessions", ".jsonl"),
              0);
    EXPECT_GT(count(home() / ".gemini" / "tmp", ".json"), 1);
    EXPECT_GT(count(home() / ".copilot" / "session-state", "/events.jsonl"), 0);
    int aider = 0;
    // Aider history files sit inside project folders, which may live under any of these four
    // parents, so the counts are summed.
    for (const char* parent : {"Projects", "Code", "src", "Developer"})
        aider += count(home() / parent, "/.aider.chat.history.md");
    EXPECT_GT(aider, 0);

    // Gemini sessions in both forms: a whole object, or a log whose first line is the header.
    int whole = 0, logs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home() / ".gemini" / "tmp")) {
        // Only files directly inside a chats folder are session files.
        if (entry.path().parent_path().filename() != "chats") continue;
        std::string text = readFile(entry.path());
        bool isLog = entry.path().extension() == ".jsonl";
        // For a log, the header is the text before the first newline, or the whole text if there
        // is none. Unlike the first test, parse here throws on bad input, which fails the test.
        auto session = nlohmann::json::parse(isLog ? text.substr(0, text.find('\n')) : text);
        EXPECT_TRUE(session["sessionId"].is_string());
        // Timestamps are compared as strings, which matches time order when both share one
        // fixed-width format.
        EXPECT_LE(session["startTime"].get<std::string>(), session["lastUpdated"].get<std::string>());
        if (!isLog) {
            EXPECT_TRUE(session["messages"].is_array());
        }
        (isLog ? logs : whole) += 1;
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(logs, 0);
}

TEST_F(SyntheticHomeTest, DatabasesHoldTheTablesTheAdaptersRead) {
    fs::path codex = home() / ".codex" / "state_5.sqlite";
    EXPECT_GT(rowCount(codex, "threads"), 0);
    SQLiteConnection state = readOnly(codex);
    SQLiteStatement paths = state.prepare("SELECT rollout_path FROM threads");
    // At most one thread may point at a missing rollout, matching the single diagnostic kind the
    // adapter test accepts.
    int existing = 0, rows = 0;
    while (paths.step()) {
        ++rows;
        existing += fs::exists(paths.string(0)) ? 1 : 0;
    }
    EXPECT_GE(existing, rows - 1);  // the odd thread whose rollout was deleted

    fs::path opencode = home() / ".local" / "share" / "opencode" / "opencode.db";
    EXPECT_GT(rowCount(opencode, "session"), 0);
    // More parts than messages, and more messages than sessions, show that child rows were written
    // under their parents.
    EXPECT_GT(rowCount(opencode, "part"), rowCount(opencode, "message"));
    fs::path goose = home() / ".local" / "share" / "goose" / "sessions.db";
    EXPECT_GT(rowCount(goose, "messages"), rowCount(goose, "sessions"));
    fs::path conductor = home() / "Library" / "Application Support" / "com.conductor.app" / "conductor.db";
    EXPECT_GT(rowCount(conductor, "session_messages"), rowCount(conductor, "sessions"));
    // Inner joins drop any session whose workspace or repository row is missing, so equal counts
    // mean every session links through to a repo.
    EXPECT_EQ(count(conductor,
                    "SELECT count(*) FROM sessions s JOIN workspaces w ON w.id = s.workspace_id "
                    "JOIN repos r ON r.id = w.repository_id"),
              rowCount(conductor, "sessions"));
}

TEST_F(SyntheticHomeTest, SizesFollowTheBudgetsAndTheManifestNamesRealFiles) {
    for (const auto& store : report_.stores) {
        // Each store must land between 100,000 and 400,000 bytes, around its 0.15 budget, and hold
        // at least one conversation.
        EXPECT_GT(store.bytes, 100'000u) << store.source;
        EXPECT_LT(store.bytes, 400'000u) << store.source;
        EXPECT_GT(store.conversations, 0u) << store.source;
    }
    std::string manifest = manifestText(report_);
    auto at = manifest.find("CLAUDE_APPEND_FILE='");
    ASSERT_NE(at, std::string::npos) << manifest;
    // 20 is the length of CLAUDE_APPEND_FILE=' so the value runs from there to the closing quote.
    // It is a path relative to the home and must name an existing file.
    std::string file = manifest.substr(at + 20, manifest.find('\'', at + 20) - at - 20);
    EXPECT_TRUE(fs::is_regular_file(home() / file)) << file;
    EXPECT_NE(manifest.find("SOURCE_BYTES="), std::string::npos);
}

// The generated stores are what the adapters read: every source yields conversations with
// messages, with no more than the odd warning a real store gives (a deleted rollout).
TEST_F(SyntheticHomeTest, EverySourceAdapterImportsItsStore) {
    // Adapters discover installations in the synthetic home under default settings, and totals are
    // summed per installation kind.
    AppRuntimeEnvironment environment(home());
    AppSettingsSnapshot settings;
    std::map<std::string, std::pair<std::size_t, std::size_t>> found;  // kind → conversations, messages
    for (const auto& adapter : SourceAdapterRegistry::defaultAdapters()) {
        for (const auto& installation : adapter->discoverInstallations(settings, environment)) {
            SourceImportBatch batch =
                adapter->importBatch(installation, {settings, environment, std::nullopt});
            auto& [conversations, messages] = found[std::string(rawValue(installation.kind))];
            conversations += batch.conversations.size();
            messages += batch.messages.size();
            for (const auto& diagnostic : batch.diagnostics) {
                // Only the missing-rollout diagnostic is tolerated; any other fails and prints its
                // message.
                EXPECT_TRUE(diagnostic.id.starts_with("codex-rollout-missing-")) << diagnostic.message;
            }
        }
    }
    for (const char* kind :
         {"claude", "codex", "gemini", "copilot", "aider", "opencode", "goose", "conductor"}) {
        // operator[] inserts zeros for a kind that never appeared, so a missing source fails here.
        // More messages than conversations shows that batches carry message rows.
        EXPECT_GT(found[kind].first, 0u) << kind;
        EXPECT_GT(found[kind].second, found[kind].first) << kind;
    }
}

TEST_F(SyntheticHomeTest, TheSameOptionsGiveTheSameFilesAndTimes) {
    // The first home is removed and regenerated at the same path with one worker. Comparing paths,
    // bytes and millisecond times then shows that the output depends only on the options, not on
    // how work is scheduled.
    auto first = snapshot(home());
    fs::remove_all(home());
    auto options = tinyHome(home());
    options.workers = 1;  // a different schedule must not change the result
    generateSyntheticHome(options);
    auto second = snapshot(home());
    // Equal sizes, plus every first path being found in the second, mean both snapshots hold
    // exactly the same paths.
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [path, file] : first) {
        auto other = second.find(path);
        ASSERT_NE(other, second.end()) << path;
        EXPECT_TRUE(file.first == other->second.first) << path;
        EXPECT_EQ(file.second, other->second.second) << path;
    }
}

}  // namespace
}  // namespace tolva::bench
