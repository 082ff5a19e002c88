// Links: SourceAdapters
// Scan throughput of the Claude web chats and Claude Desktop adapters over a generated 50 MB IndexedDB
// cache of the Claude web origin (the one folder both read), and of their two scanners on text that
// defeats a backtracking engine.
//
// The cache: 25 LevelDB-like files of 2 MB mixing binary framing and random bytes, chat records (an
// identifier, a leaf message id, a name, a summary and a date, some of them UTF-16), draft entries in
// several versions, near misses of both (keys without the rest), and long runs of readable text.
// The figures are MB of cache per second on a full import (no cursor), then the time of an import
// that finds the cache unchanged, and peak resident memory. Hostile text: 20 MB of draft keys with no
// later "text" field (and 64 KB of them through ICU's own matching, for comparison), and of chat
// records whose summaries never end, each scanned alone.
//
// The cache is generated once into $TOLVA_BENCH_CACHES_DIR (default /tmp/tolva-bench-caches).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Platform/Regex.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsAdapter.h"
#include "SourceAdapters/ClaudeChats/ClaudeChatsRecovery.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopAdapter.h"
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopDraftScanner.h"

namespace {

using namespace tolva;
namespace fs = std::filesystem;

constexpr int kFiles = 25;
constexpr std::size_t kFileBytes = std::size_t{2} << 20;
constexpr std::size_t kHostileBytes = std::size_t{20} << 20;

fs::path benchHome() {
    const char* configured = std::getenv("TOLVA_BENCH_CACHES_DIR");
    return (configured ? fs::path(configured) : fs::path("/tmp/tolva-bench-caches")) / "home";
}

fs::path originFolder() {
    return benchHome() / "Library/Application Support/Claude/IndexedDB/https_claude.ai_0.indexeddb.leveldb";
}

class CacheText {
public:
    explicit CacheText(unsigned seed) : random_(seed) {}

    std::string file() {
        std::string bytes;
        while (bytes.size() < kFileBytes) bytes += piece();
        return bytes;
    }

private:
    std::size_t pick(std::size_t n) { return random_() % n; }

    std::string words(std::size_t count) {
        static constexpr const char* vocabulary[] = {"parser", "fails", "when", "the",   "input",  "holds",
                                                     "a",      "quote", "fix",  "tests", "deploy", "draft"};
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) text += ' ';
            text += vocabulary[pick(12)];
        }
        return text;
    }

    std::string uuid() {
        static constexpr char hex[] = "0123456789abcdef";
        std::string id;
        for (int i = 0; i < 36; ++i) id += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : hex[pick(16)];
        return id;
    }

    std::string binary(std::size_t count) {
        std::string bytes;
        for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(random_());
        return bytes;
    }

    static std::string utf16(std::string_view ascii) {
        std::string out;
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    }

    std::string chat() {
        return "{\"uuid\"$" + uuid() + "\x01\"name\"" + words(4) + "\"\x02\"current_leaf_message_uuid\"$" +
               uuid() + "\x03\"name\"*" + words(5) + "\"\x04\"summary\"c" + words(60) +
               "\"settingso\"{}\"created_at\"2024-0" + std::to_string(1 + pick(9)) + "-1" +
               std::to_string(pick(10)) + "T10:20:30.123Z\"}";
    }

    std::string draft(int id) {
        return "store:chat-draft:draft_" + std::to_string(id) + std::string("\x00\x02", 2) +
               R"({"value":{"text":")" + words(20) + "\\\\n" + words(10) + R"(","updatedAt":17180)" +
               std::to_string(10000000 + pick(80000000)) + "}}";
    }

    std::string piece() {
        switch (pick(10)) {
            case 0:
            case 1:
                return chat() + binary(200);
            case 2:
                return utf16(chat()) + binary(100);
            case 3:
                return draft(static_cast<int>(pick(500))) + binary(50);
            case 4:  // near misses
                return "\"current_leaf_message_uuid\"" + uuid() + "\"name\"" + words(3) + binary(40) +
                       "store:chat-draft:" + uuid() + binary(40);
            case 5:
            case 6:
                return words(200) + "\n";
            default:
                return binary(600);
        }
    }

    std::mt19937 random_;
};

void generateCache() {
    const fs::path done = benchHome() / "complete";
    if (fs::exists(done)) return;
    fs::remove_all(benchHome());
    fs::create_directories(originFolder());
    CacheText text(17);
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.%s", 3 + 2 * i, i + 1 == kFiles ? "log" : "ldb");
        std::ofstream(originFolder() / name, std::ios::binary) << text.file();
    }
    std::ofstream(done) << "ok";
}

double cacheMB() {
    double bytes = 0;
    for (const auto& entry : fs::directory_iterator(originFolder()))
        bytes += static_cast<double>(entry.file_size());
    return bytes / 1e6;
}

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Adapter>
void fullImport(benchmark::State& state) {
    generateCache();
    const AppRuntimeEnvironment environment(benchHome());
    const Adapter adapter;
    const auto installation = adapter.discoverInstallations({}, environment).at(0);
    std::size_t conversations = 0;
    for (auto _ : state) {
        const auto batch = adapter.importBatch(installation, {{}, environment, std::nullopt});
        conversations = batch.conversations.size();
    }
    const double megabytes = cacheMB();
    state.counters["cache_MB"] = megabytes;
    state.counters["MB_per_s"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["conversations"] = static_cast<double>(conversations);
    state.counters["peak_RSS_MB"] = peakResidentMB();
}

template <class Adapter>
void unchangedImport(benchmark::State& state) {
    generateCache();
    const AppRuntimeEnvironment environment(benchHome());
    const Adapter adapter;
    const auto installation = adapter.discoverInstallations({}, environment).at(0);
    const auto cursor = adapter.importBatch(installation, {{}, environment, std::nullopt}).cursor;
    for (auto _ : state) {
        const auto batch = adapter.importBatch(installation, {{}, environment, cursor});
        benchmark::DoNotOptimize(batch.retainedConversationIDs.size());
    }
}

void BM_ClaudeChatsFullScan(benchmark::State& state) { fullImport<ClaudeChatsAdapter>(state); }
BENCHMARK(BM_ClaudeChatsFullScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClaudeDesktopFullScan(benchmark::State& state) { fullImport<ClaudeDesktopAdapter>(state); }
BENCHMARK(BM_ClaudeDesktopFullScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClaudeChatsUnchanged(benchmark::State& state) { unchangedImport<ClaudeChatsAdapter>(state); }
BENCHMARK(BM_ClaudeChatsUnchanged)->Unit(benchmark::kMillisecond);

void BM_ClaudeDesktopUnchanged(benchmark::State& state) { unchangedImport<ClaudeDesktopAdapter>(state); }
BENCHMARK(BM_ClaudeDesktopUnchanged)->Unit(benchmark::kMillisecond);

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) text += unit;
    return text;
}

// Draft keys with no "text" field after them: each key makes a backtracking engine read to the end.
void BM_DraftScannerHostile(benchmark::State& state) {
    const std::string bytes = repeated("store:chat-draft:abc_def {\"value\":{\"other\":1}} ", kHostileBytes);
    for (auto _ : state) benchmark::DoNotOptimize(ClaudeDesktopDraftScanner::scan(bytes).size());
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DraftScannerHostile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same keys through ICU's matching of the draft pattern, on a far smaller text: the reference the
// scanner replaces, whose time grows with the square of the text.
void BM_DraftPatternICUHostile(benchmark::State& state) {
    const std::string bytes = repeated("store:chat-draft:abc_def {\"value\":{\"other\":1}} ", 64 << 10);
    const Regex pattern(ClaudeDesktopDraftScanner::pattern, Regex::Options{false, true, false});
    for (auto _ : state) benchmark::DoNotOptimize(pattern.allMatches(bytes).size());
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(bytes.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DraftPatternICUHostile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Chat records whose summary has no terminator in reach, with many name and summary keys in the gaps.
void BM_ChatRecoveryHostile(benchmark::State& state) {
    const std::string text = repeated(
        "current_leaf_message_uuid\"0123456789abcdef0123456789abcdef0123 name\"abcdefghij summary summary \n",
        kHostileBytes);
    for (auto _ : state) {
        ClaudeChatsRecovery recovery;
        for (std::size_t at = 0; at < text.size(); at += 1 << 20)
            recovery.feed(std::string_view(text).substr(at, 1 << 20));
        benchmark::DoNotOptimize(recovery.finish().size());
    }
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChatRecoveryHostile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
