// The usage inventory's work over a library's named facts: tallying tool, command, skill, hook and
// MCP facts by distinct name, then each category's observations and the plugin credits. The
// reference matches every fact against every plugin, as a fact-by-fact reading of the plugin rule
// would; the tally matches each distinct name once. Arguments: number of facts.
//
// Links: LibraryQueries
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "LibraryQueries/UsageObservations.h"

namespace {

using tolva::AnalyticsFactType;
using tolva::DiscoveredUsageItem;
using tolva::UsageTally;
namespace CS = tolva::CapabilityScanner;

struct NamedFact {
    AnalyticsFactType type;
    std::string name;
    UsageTally::ConversationNumber conversation;
    double observedAt;
};

// Facts as an import leaves them: grouped by conversation, a few thousand distinct names.
const std::vector<NamedFact>& facts(std::size_t count) {
    static std::vector<NamedFact> cached;
    if (cached.size() == count) return cached;
    cached.clear();
    std::mt19937 random(42);
    const AnalyticsFactType types[] = {AnalyticsFactType::tool,  AnalyticsFactType::tool,
                                       AnalyticsFactType::tool,  AnalyticsFactType::command,
                                       AnalyticsFactType::skill, AnalyticsFactType::hook,
                                       AnalyticsFactType::mcp};
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back(i % 3 == 0 ? "mcp__server" + std::to_string(i % 40) + "__call_" + std::to_string(i)
                                   : "Tool" + std::to_string(i));
    }
    UsageTally::ConversationNumber conversation = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 50 == 0) ++conversation;
        const AnalyticsFactType type = types[random() % std::size(types)];
        cached.push_back(
            {type, names[random() % names.size()], conversation, 1.7e9 + static_cast<double>(i)});
    }
    return cached;
}

std::vector<DiscoveredUsageItem> plugins() {
    std::vector<DiscoveredUsageItem> items;
    for (int i = 0; i < 40; ++i) {
        const std::string key = "server" + std::to_string(i) + "@market" + std::to_string(i % 4);
        items.push_back({key, CS::canonicalUsageIdentifier(key), "~/.claude/plugins/installed_plugins.json",
                         CS::pluginAliases(key)});
    }
    return items;
}

void BM_TallyByDistinctName(benchmark::State& state) {
    const auto& input = facts(static_cast<std::size_t>(state.range(0)));
    const auto available = plugins();
    for (auto _ : state) {
        UsageTally tally;
        for (const NamedFact& fact : input)
            tally.add(fact.type, fact.name, fact.conversation, fact.observedAt);
        for (AnalyticsFactType type :
             {AnalyticsFactType::tool, AnalyticsFactType::command, AnalyticsFactType::skill,
              AnalyticsFactType::hook, AnalyticsFactType::mcp}) {
            benchmark::DoNotOptimize(tally.observations(type));
        }
        benchmark::DoNotOptimize(tally.pluginObservations(available));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReferencePluginMatchingPerFact(benchmark::State& state) {
    const auto& input = facts(static_cast<std::size_t>(state.range(0)));
    const auto available = plugins();
    for (auto _ : state) {
        std::size_t credits = 0;
        for (const NamedFact& fact : input) {
            if (fact.type == AnalyticsFactType::hook) continue;
            const std::string candidate = CS::canonicalUsageIdentifier(fact.name);
            for (const DiscoveredUsageItem& plugin : available)
                credits += tolva::pluginMatches(plugin, candidate);
        }
        benchmark::DoNotOptimize(credits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TallyByDistinctName)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePluginMatchingPerFact)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
