// Query service on a large generated library: 100,000 conversations, 2,000,000 messages and
// 5,000,000 facts (at --scale=1). Each iteration is what one `tolva` call does: open the library,
// create the query service, run one query. Per benchmark it reports the time per call and
// "peak_MB", the process's peak resident memory while that benchmark ran (the high-water mark is
// reset before it starts).
//
// The library is written once into --library=DIR (default bench/cache/query-library) through the
// library database's schema and migrations, with rows inserted directly in bulk so that facts can
// be generated in the numbers real libraries hold; a marker file records the scale, and a library
// of another scale is rebuilt. Flags: --scale=F (default 1), --library=DIR, then Google Benchmark's.
//
// Links: LibraryQueries BenchQueryLibrary
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppCore/AppRuntimeEnvironment.h"
#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibraryQueries/JSONValue.h"
#include "Persistence/TolvaDatabase.h"
#include "Platform/SQLiteConnection.h"
#include "QueryLibrary.h"

namespace {

using namespace tolva;

bench::QueryLibraryOptions gLibrary;

std::filesystem::path library() {
    static const std::filesystem::path home = [] {
        bench::ensureQueryLibrary(gLibrary.home, gLibrary.conversations());
        return gLibrary.home;
    }();
    return home;
}

using bench::kSearchWord;
using bench::kStart;

// --- Measuring ---

long residentHighWaterKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

void resetHighWater() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs `query` once per iteration as one call of the command would; `prepare`, untimed, before each.
template <class Query>
void measure(benchmark::State& state, Query query, const std::function<void()>& prepare = {}) {
    AppRuntimeEnvironment environment(library());
    resetHighWater();
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        TolvaDatabase database(environment);
        AnalyticsQueryService service(database);
        auto result = query(service);
        benchmark::DoNotOptimize(result);
    }
    state.counters["peak_MB"] = static_cast<double>(residentHighWaterKB()) / 1024;
}

AnalyticsFilters noFilters() { return {}; }

void ListConversations(benchmark::State& state) {
    measure(state, [](AnalyticsQueryService& service) {
        return service.list(TolvaListEntity::conversations, noFilters(), 20, 0);
    });
}

void GetConversation(benchmark::State& state) {
    std::string id;
    {
        AppRuntimeEnvironment environment(library());
        TolvaDatabase database(environment);
        AnalyticsQueryService service(database);
        JSONValue page = service.list(TolvaListEntity::conversations, noFilters(), 1, 5000).data;
        id = *(*page.member("items")->arrayValue())[0].member("id")->stringValue();
    }
    measure(state,
            [&](AnalyticsQueryService& service) { return service.get(TolvaGetEntity::conversation, id); });
}

void SearchMessages(benchmark::State& state) {
    measure(state, [](AnalyticsQueryService& service) {
        return service.search(TolvaSearchEntity::messages, kSearchWord, noFilters(), 20, 0);
    });
}

void SearchConversations(benchmark::State& state) {
    measure(state, [](AnalyticsQueryService& service) {
        return service.search(TolvaSearchEntity::conversations, kSearchWord, noFilters(), 20, 0);
    });
}

void BreakdownByModel(benchmark::State& state) {
    auto metric = static_cast<TolvaMetric>(state.range(0));
    state.SetLabel(std::string(rawValue(metric)));
    measure(state, [&](AnalyticsQueryService& service) {
        return service.analyzeBreakdown(TolvaAnalyzeDimension::model, metric, noFilters(), 20, 0);
    });
}

void TrendByDay(benchmark::State& state) {
    auto metric = static_cast<TolvaMetric>(state.range(0));
    state.SetLabel(std::string(rawValue(metric)));
    measure(state, [&](AnalyticsQueryService& service) {
        return service.analyzeTrend(metric, TolvaTrendBucket::day, noFilters());
    });
}

// A home folder holding a plugin list and skill folders for the usage inventory's disk scan.
std::filesystem::path usageHome() {
    static const std::filesystem::path home = [] {
        std::filesystem::path folder = gLibrary.home / "usage-home";
        std::filesystem::create_directories(folder / ".claude/plugins");
        std::ofstream(folder / ".claude/plugins/installed_plugins.json")
            << R"({"plugins": {"server3@market": {}, "skill-7@tools": {}, "review-skill@market": {}}})";
        for (int i = 0; i < 30; ++i) {
            std::filesystem::path skill = folder / ".claude/skills" / ("skill-" + std::to_string(i));
            std::filesystem::create_directories(skill);
            std::ofstream(skill / "SKILL.md") << "---\nname: skill\n---\n";
        }
        return folder;
    }();
    return home;
}

void AnalyzeUsage(benchmark::State& state) {
    measure(state,
            [](AnalyticsQueryService& service) { return service.analyzeUsage(noFilters(), usageHome()); });
}

// Forgets the quality figures earlier reports kept in the library, so that the next report reads
// and scores every message again.
void forgetKeptFigures() {
    SQLiteConnection raw(AppRuntimeEnvironment(library()).libraryFileURL().string(),
                         {.readOnly = false, .busyTimeout = std::chrono::seconds(10)});
    raw.execute("UPDATE conversation_quality_figures SET figures_version = NULL");
}

// The retro report of the whole library, and of its last 30 days (about 4 % of its conversations):
// the first one, which scores every user message and keeps the figures, and one repeated with the
// figures an earlier report kept.
void RetroReport(benchmark::State& state) {
    const bool allTime = state.range(0) == 0;
    const bool first = state.range(1) == 1;
    state.SetLabel(std::string(allTime ? "all time" : "30 days") + (first ? ", first" : ", repeated"));
    ConversationQuery query;
    if (!allTime) query.updatedAfter = kStart + 700.0 * 86400;
    std::int64_t conversations = 0;
    auto report = [&](AnalyticsQueryService& service) {
        RetroSummary summary = service.retroSummary(query, usageHome());
        conversations = summary.conversationCount;
        return summary;
    };
    if (first) {
        measure(state, report, forgetKeptFigures);
    } else {
        {
            AppRuntimeEnvironment environment(library());
            TolvaDatabase database(environment);
            AnalyticsQueryService service(database);
            report(service);
        }
        measure(state, report);
    }
    state.counters["conversations"] = static_cast<double>(conversations);
}

constexpr auto kConversationCount = static_cast<std::int64_t>(TolvaMetric::conversationCount);
constexpr auto kMessageCount = static_cast<std::int64_t>(TolvaMetric::messageCount);
constexpr auto kOutputTokens = static_cast<std::int64_t>(TolvaMetric::outputTokens);

BENCHMARK(ListConversations)->Unit(benchmark::kMillisecond);
BENCHMARK(GetConversation)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchConversations)->Unit(benchmark::kMillisecond);
BENCHMARK(BreakdownByModel)
    ->Arg(kConversationCount)
    ->Arg(kMessageCount)
    ->Arg(kOutputTokens)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AnalyzeUsage)->Unit(benchmark::kMillisecond);
BENCHMARK(RetroReport)->ArgsProduct({{0, 30}, {1, 0}})->Unit(benchmark::kMillisecond);
BENCHMARK(TrendByDay)
    ->Arg(kConversationCount)
    ->Arg(kMessageCount)
    ->Arg(kOutputTokens)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    SQLiteConnection::turnOffMemoryStatistics();  // as the command does
    std::vector<char*> rest;
    gLibrary = bench::takeQueryLibraryOptions(argc, argv, rest);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    library();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
