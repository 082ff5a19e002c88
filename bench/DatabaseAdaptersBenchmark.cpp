// Links: SourceAdapters
// Import throughput of the database-backed adapters over large generated stores.
//
// Codex: one thread whose rollout holds about 100 MB of a realistic event mix (turn contexts with
// long instructions, token counts, user and assistant messages, reasoning with encrypted content,
// shell calls with large outputs); the figure is MB of rollout per second on a full import, and
// the time of an import that finds the rollout unchanged. OpenCode: 2,000 sessions, 100,000
// messages and 1,000,000 parts (one in four a text part, the others tool parts with outputs); the
// figure is parts per second. Peak resident memory is reported with each.
//
// The stores are generated once into $TOLVA_BENCH_ADAPTERS_DIR (default /tmp/tolva-bench-adapters)
// and reused while complete.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "SourceAdapters/Codex/CodexAdapter.h"
#include "SourceAdapters/OpenCode/OpenCodeAdapter.h"

namespace {

using namespace tolva;
namespace fs = std::filesystem;

// Generation stops at the first whole turn that brings the rollout to at least this many bytes
// (100 << 20 = 104,857,600), so the file ends slightly larger, and the reported MB, divided by
// 1e6, read above 104.
constexpr std::size_t kRolloutBytes = std::size_t{100} << 20;
// With the two constants below, 2,000 × 50 × 10 gives 100,000 messages and 1,000,000 parts;
// generation and the throughput counter both derive their counts from these three.
constexpr int kSessions = 2'000;
constexpr int kMessagesPerSession = 50;
constexpr int kPartsPerMessage = 10;

fs::path benchDirectory() {
    const char* configured = std::getenv("TOLVA_BENCH_ADAPTERS_DIR");
    return configured ? fs::path(configured) : fs::path("/tmp/tolva-bench-adapters");
}

// Seeded with a fixed 7, every new instance yields the same word sequence, so each regeneration
// writes the same text.
class Words {
public:
    // Joins count picks from the twelve-word vocabulary with single spaces; a count of 0 gives an
    // empty string. The % 12 keeps the index inside the array.
    std::string next(std::size_t count) {
        static constexpr const char* vocabulary[] = {"build",  "parser", "returns", "null", "config", "tests",
                                                     "update", "error",  "handle",  "file", "when",   "the"};
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) text += ' ';
            text += vocabulary[random_() % 12];
        }
        return text;
    }

private:
    std::mt19937 random_{7};
};

// Any SQL failure during generation ends the process with exit code 1 after printing SQLite's
// message, or "?" when it gave none.
void execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::cerr << "generation failed: " << (error ? error : "?") << "\n";
        std::exit(1);
    }
}

// ---- Codex ---------------------------------------------------------------------------------------

fs::path codexHome() { return benchDirectory() / "codex-home"; }

// The "complete" marker is written only after the rollout and the database are both finished, so a
// run interrupted midway leaves no marker and the next run wipes the Codex home and rebuilds it.
void generateCodexStore() {
    const fs::path root = codexHome() / ".codex";
    const fs::path rollout = root / "sessions/2025/09/19/rollout-big.jsonl";
    const fs::path done = root / "complete";
    if (fs::exists(done)) return;
    fs::remove_all(codexHome());
    fs::create_directories(rollout.parent_path());
    Words words;
    std::ofstream out(rollout);
    const std::string instructions = words.next(2000);
    const std::string encrypted(3000, 'Q');
    std::size_t written = 0;
    // The turn counter only varies the timestamp's minute: 10 + turn % 50, so turn 55 gives minute
    // 15 and timestamps repeat every 50 turns.
    for (int turn = 0; written < kRolloutBytes; ++turn) {
        const std::string time =
            R"("timestamp":"2025-09-19T09:)" + std::to_string(10 + turn % 50) + ":12.457Z\"";
        // A turn is assembled in one string and written at once, so written advances by whole
        // turns and the stopping check sees each turn's full size.
        std::string lines;
        lines += "{" + time + R"(,"type":"turn_context","payload":{"cwd":"/work/app","instructions":")" +
                 instructions + "\"}}\n";
        lines +=
            "{" + time +
            R"(,"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
            words.next(40) + "\"}]}}\n";
        lines += "{" + time + R"(,"type":"event_msg","payload":{"type":"user_message","message":")" +
                 words.next(40) + "\"}}\n";
        lines +=
            "{" + time +
            R"(,"type":"response_item","payload":{"type":"reasoning","summary":[{"type":"summary_text","text":")" +
            words.next(30) + R"("}],"encrypted_content":")" + encrypted + "\"}}\n";
        // Four shell calls per turn, each a function_call and its function_call_output paired by
        // call_id c0 to c3, followed by a token_count event.
        for (int call = 0; call < 4; ++call) {
            lines +=
                "{" + time +
                R"(,"type":"response_item","payload":{"type":"function_call","name":"shell","arguments":"{\"command\":[\"rg\",\"parser\"],\"workdir\":\"/work/app\"}","call_id":"c)" +
                std::to_string(call) + "\"}}\n";
            lines += "{" + time +
                     R"(,"type":"response_item","payload":{"type":"function_call_output","call_id":"c)" +
                     std::to_string(call) + R"(","output":")" + words.next(600) + "\"}}\n";
            lines +=
                "{" + time +
                R"(,"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":1234,"output_tokens":56}}}})" +
                "\n";
        }
        lines +=
            "{" + time +
            R"(,"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")" +
            words.next(120) + "\"}]}}\n";
        out << lines;
        written += lines.size();
    }
    out.close();

    // The single thread row, id 'big', stores the rollout's full path, which is how the adapter
    // finds the 100 MB file.
    sqlite3* db = nullptr;
    sqlite3_open((root / "state_5.sqlite").c_str(), &db);
    execute(db,
            "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT, created_at INTEGER, updated_at "
            "INTEGER, "
            "title TEXT, source TEXT, cwd TEXT);"
            "INSERT INTO threads VALUES ('big', '" +
                rollout.string() + "', 1758272500, 1758272600, 'Big', 'cli', '/work/app');");
    sqlite3_close(db);
    std::ofstream(done) << "ok";
}

// ru_maxrss is the peak since the process started, so the figure also covers store generation and
// any benchmark run earlier in the same process; dividing by 1024 turns Linux's kilobytes into
// megabytes.
double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// at(0) throws if discovery finds no installation. Each iteration imports with no cursor, so every
// pass reads the whole rollout; messages keeps the last pass's count.
void BM_CodexFullImport(benchmark::State& state) {
    generateCodexStore();
    const AppRuntimeEnvironment environment(codexHome());
    const CodexAdapter adapter;
    const auto installation = adapter.discoverInstallations({}, environment).at(0);
    // This path has to match the one generateCodexStore writes, or file_size throws.
    const auto bytes = fs::file_size(codexHome() / ".codex/sessions/2025/09/19/rollout-big.jsonl");
    std::size_t messages = 0;
    for (auto _ : state) {
        const auto batch = adapter.importBatch(installation, {{}, environment, std::nullopt});
        messages = batch.messages.size();
    }
    state.counters["rollout_MB"] = static_cast<double>(bytes) / 1e6;
    // kIsIterationInvariantRate multiplies the value by the iterations and divides by the elapsed
    // time, which yields MB of rollout per second.
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["peak_RSS_MB"] = peakResidentMB();
}
BENCHMARK(BM_CodexFullImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// One untimed import supplies the cursor; every timed import then passes it, so only the path that
// finds the rollout unchanged is measured.
void BM_CodexUnchangedImport(benchmark::State& state) {
    generateCodexStore();
    const AppRuntimeEnvironment environment(codexHome());
    const CodexAdapter adapter;
    const auto installation = adapter.discoverInstallations({}, environment).at(0);
    const auto cursor = adapter.importBatch(installation, {{}, environment, std::nullopt}).cursor;
    for (auto _ : state) {
        const auto batch = adapter.importBatch(installation, {{}, environment, cursor});
        benchmark::DoNotOptimize(batch.retainedConversationIDs.size());
    }
}
BENCHMARK(BM_CodexUnchangedImport)->Unit(benchmark::kMillisecond);

// ---- OpenCode ------------------------------------------------------------------------------------

fs::path openCodeHome() { return benchDirectory() / "opencode-home"; }

void generateOpenCodeStore() {
    const fs::path root = openCodeHome() / ".local/share/opencode";
    const fs::path done = root / "complete";
    if (fs::exists(done)) return;
    fs::remove_all(openCodeHome());
    fs::create_directories(root);
    sqlite3* db = nullptr;
    sqlite3_open((root / "opencode.db").c_str(), &db);
    // WAL with synchronous off speeds up the bulk insert, and the trailing BEGIN opens a single
    // transaction around every insert below, committed in one step at the end.
    execute(
        db,
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;"
        "CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, directory TEXT, title "
        "TEXT, "
        "version TEXT, share_url TEXT, workspace_id TEXT, time_created INTEGER, time_updated INTEGER);"
        "CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated "
        "INTEGER, data TEXT);"
        "CREATE TABLE part (id TEXT PRIMARY KEY, message_id TEXT, session_id TEXT, time_created INTEGER, "
        "time_updated INTEGER, data TEXT);"
        "CREATE INDEX part_message ON part(message_id); CREATE INDEX message_session ON message(session_id);"
        "BEGIN;");
    // The three statements are prepared once and reused per row: bind, step, then reset, with
    // every parameter bound again before the next step.
    sqlite3_stmt* session = nullptr;
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* part = nullptr;
    // ?3 fills both time_created and time_updated, so each session is stored as never updated.
    sqlite3_prepare_v2(
        db, "INSERT INTO session VALUES (?1, 'p', NULL, '/work/app', ?2, '1.0', NULL, NULL, ?3, ?3)", -1,
        &session, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO message VALUES (?1, ?2, ?3, ?3, ?4)", -1, &message, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO part VALUES (?1, ?2, ?3, ?4, ?4, ?5)", -1, &part, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy the text, which the temporary strings passed in (such as
    // words.next results) need, since they die right after the call.
    const auto bindText = [](sqlite3_stmt* statement, int index, const std::string& text) {
        sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    };
    Words words;
    // A millisecond clock bumped once per message and once per part, so every message and part
    // gets a distinct, increasing time, and a session gets the time just before its first message.
    std::int64_t time = 1758270000000;
    for (int s = 0; s < kSessions; ++s) {
        const std::string sessionID = "ses" + std::to_string(s);
        bindText(session, 1, sessionID);
        bindText(session, 2, words.next(6));
        sqlite3_bind_int64(session, 3, time);
        sqlite3_step(session);
        sqlite3_reset(session);
        for (int m = 0; m < kMessagesPerSession; ++m) {
            const std::string messageID = sessionID + "-m" + std::to_string(m);
            // Even indices are user messages and odd ones assistant messages, giving 25 of each
            // per session.
            const bool user = m % 2 == 0;
            bindText(message, 1, messageID);
            bindText(message, 2, sessionID);
            sqlite3_bind_int64(message, 3, ++time);
            bindText(
                message, 4,
                user
                    ? R"({"role":"user","agent":"build","model":{"providerID":"anthropic"}})"
                    : R"({"role":"assistant","finish":"tool-calls","tokens":{"input":1200,"output":300},"cost":0.01})");
            sqlite3_step(message);
            sqlite3_reset(message);
            for (int p = 0; p < kPartsPerMessage; ++p) {
                bindText(part, 1, messageID + "-p" + std::to_string(p));
                bindText(part, 2, messageID);
                bindText(part, 3, sessionID);
                sqlite3_bind_int64(part, 4, ++time);
                // Parts 0, 4 and 8 of each message are text parts; the other seven are tool parts
                // carrying a 120-word output.
                const std::string data =
                    p % 4 == 0
                        ? R"({"type":"text","text":")" + words.next(40) + "\"}"
                        : R"({"type":"tool","tool":"read","callID":"c1","state":{"status":"completed","input":{"filePath":"/work/app/src/parser.ts"},"output":")" +
                              words.next(120) + "\"}}";
                bindText(part, 5, data);
                sqlite3_step(part);
                sqlite3_reset(part);
            }
        }
    }
    sqlite3_finalize(session);
    sqlite3_finalize(message);
    sqlite3_finalize(part);
    // The truncating checkpoint moves the WAL's content into opencode.db and empties the WAL, so
    // the database size read by the benchmark covers all the data.
    execute(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
    std::ofstream(done) << "ok";
}

void BM_OpenCodeFullImport(benchmark::State& state) {
    generateOpenCodeStore();
    const AppRuntimeEnvironment environment(openCodeHome());
    const OpenCodeAdapter adapter;
    const auto installation = adapter.discoverInstallations({}, environment).at(0);
    std::size_t messages = 0;
    for (auto _ : state) {
        const auto batch = adapter.importBatch(installation, {{}, environment, std::nullopt});
        messages = batch.messages.size();
    }
    // The part count comes from the generation constants rather than the import's result, so it
    // stays 1,000,000 even if the adapter reads fewer.
    const double parts = static_cast<double>(kSessions) * kMessagesPerSession * kPartsPerMessage;
    state.counters["parts"] = parts;
    state.counters["parts_per_s"] = benchmark::Counter(parts, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["database_MB"] =
        static_cast<double>(fs::file_size(openCodeHome() / ".local/share/opencode/opencode.db")) / 1e6;
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["peak_RSS_MB"] = peakResidentMB();
}
BENCHMARK(BM_OpenCodeFullImport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Supplies main, which runs every benchmark registered above; each generates its store on first
// use.
BENCHMARK_MAIN();
