/*
 * Tests that a usage tally, fed analytics facts or direct adds, counts each name of each tallied
 * type by distinct conversation and keeps its latest dated use. They check that merging tallies
 * built from parts of the adds gives the tally of all of them, that plugins are credited through
 * their aliases, and that connector links count distinct source conversations. Observation order
 * is not asserted, so results are sorted by name before comparison, and PrintTo lets failures show
 * observations readably.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LibraryQueries/UsageObservations.h"

namespace tolva {
namespace {

using Type = AnalyticsFactType;
using Observations = std::vector<UsedUsageObservation>;

AnalyticsFact fact(Type type, std::string name, std::string conversation, Date observedAt) {
    AnalyticsFact f;
    f.factType = type;
    f.name = std::move(name);
    f.conversationID = std::move(conversation);
    f.observedAt = observedAt;
    return f;
}

}  // namespace

// Declared in namespace tolva beside UsedUsageObservation, where gtest's lookup finds it when a
// failed comparison prints observations.
void PrintTo(const UsedUsageObservation& o, std::ostream* out) {
    *out << "{" << o.name << ", " << o.conversationCount << ", ";
    if (o.lastUsed)
        *out << *o.lastUsed;
    else
        *out << "none";
    *out << "}";
}

namespace {

Observations sorted(Observations observations) {
    std::sort(observations.begin(), observations.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return observations;
}

// Every plugin gets the same source, and its canonical identifier joins its aliases.
DiscoveredUsageItem plugin(std::string name, std::set<std::string> aliases) {
    std::string canonical = CapabilityScanner::canonicalUsageIdentifier(name);
    aliases.insert(canonical);
    return {std::move(name), std::move(canonical), "~/.claude/plugins/installed_plugins.json",
            std::move(aliases)};
}

TEST(UsageObservationsTests, NamesAreCountedByDistinctConversationWithTheirLatestUse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const UsageTally tally = UsageTally::of({
        fact(Type::tool, "Read", "c1", 10), fact(Type::tool, "Read", "c1", 40),
        fact(Type::tool, "Read", "c2", 20), fact(Type::tool, "Read", "c1", 30),
        fact(Type::tool, "Read", "c3", nan),  // counts, but dates nothing
        fact(Type::skill, "Deploy", "c1", 5), fact(Type::skill, "deploy", "c2", 6),
        fact(Type::skill, " deploy", "c2", 7),
        fact(Type::skill, "E\xCC\x81tude", "c1", 8),  // decomposed and composed forms are one name
        fact(Type::skill, "\xC3\x89tude", "c2", 9), fact(Type::hook, "Stop", "c4", nan),
        fact(Type::model, "Read", "c9", 99),  // not a tallied type
    });
    // Read is used in c1, c2 and c3, so its count is 3 and its latest time is 40; the NaN time of
    // c3 counts the conversation but never becomes the date.
    EXPECT_EQ(tally.observations(Type::tool), (Observations{{"Read", 3, 40}}));
    // Case and a leading space keep names apart, while the two spellings of the accented name
    // merge to 2 conversations with latest 9, listed under the spelling seen first.
    EXPECT_EQ(sorted(tally.observations(Type::skill)),
              (Observations{{" deploy", 1, 7}, {"Deploy", 1, 5}, {"E\xCC\x81tude", 2, 9}, {"deploy", 1, 6}}));
    // Stop has only a NaN time, so its last use stays empty.
    EXPECT_EQ(tally.observations(Type::hook), (Observations{{"Stop", 1, std::nullopt}}));
    EXPECT_TRUE(tally.observations(Type::command).empty());
    EXPECT_TRUE(tally.observations(Type::model).empty());
}

TEST(UsageObservationsTests, MergedPartsCountLikeOneTally) {
    struct Use {
        Type type;
        const char* name;
        UsageTally::ConversationNumber conversation;
        Date at;
    };
    // Trace for tools: Read in conversations 1, 2, 3 and 0 gives 4 with latest 30, and Edit in 2
    // and 9 gives 2 with latest 25; conversation 0 counts like any other.
    const std::vector<Use> uses = {
        {Type::tool, "Read", 1, 10}, {Type::tool, "Read", 2, 20}, {Type::tool, "Edit", 2, 25},
        {Type::tool, "Read", 2, 30}, {Type::tool, "Read", 3, 5},  {Type::tool, "Read", 0, 1},
        {Type::tool, "Read", 3, 6},  {Type::tool, "Edit", 9, 2},  {Type::skill, "plan", 4, 7},
    };
    UsageTally whole;
    for (const Use& use : uses) whole.add(use.type, use.name, use.conversation, use.at);
    const Observations expected = sorted(whole.observations(Type::tool));
    EXPECT_EQ(expected, (Observations{{"Edit", 2, 25}, {"Read", 4, 30}}));
    // Every cut into two or three parts, merged in order.
    for (std::size_t cut1 = 0; cut1 <= uses.size(); ++cut1) {
        for (std::size_t cut2 = cut1; cut2 <= uses.size(); ++cut2) {
            UsageTally parts[3];
            for (std::size_t i = 0; i < uses.size(); ++i) {
                UsageTally& part = parts[i < cut1 ? 0 : i < cut2 ? 1 : 2];
                part.add(uses[i].type, uses[i].name, uses[i].conversation, uses[i].at);
            }
            // Merging must count a conversation once even when its uses fall in several parts, as
            // Read in conversations 2 and 3 can.
            parts[0].merge(std::move(parts[1]));
            parts[0].merge(std::move(parts[2]));
            EXPECT_EQ(sorted(parts[0].observations(Type::tool)), expected) << cut1 << " " << cut2;
            EXPECT_EQ(parts[0].observations(Type::skill), (Observations{{"plan", 1, 7}}))
                << cut1 << " " << cut2;
        }
    }
}

TEST(UsageObservationsTests, PluginsAreCreditedWithEveryMatchingName) {
    UsageTally tally;
    tally.add(Type::tool, "mcp__linear__create_issue", 1, 100);
    tally.add(Type::mcp, "Linear", 2, 200);
    tally.add(Type::tool, "mcp__linear__list", 1, 300);
    tally.add(Type::skill, "superpowers:brainstorm", 3, 50);
    tally.add(Type::command, "'Review'", 4, 60);
    tally.add(Type::hook, "linear-hook", 5, 999);  // hooks credit no plugin
    tally.add(Type::tool, "ab", 6, 70);

    const std::vector<DiscoveredUsageItem> plugins = {
        plugin("linear@tools", {"linear", "tools"}),
        plugin("Linear-Mirror", {"linear"}),  // one name may credit several plugins
        plugin("superpowers@tools", {"superpowers", "tools"}),
        plugin("review-skill", {"review"}),
        plugin("ab@cd", {"ab", "cd"}),  // aliases under 3 characters never match, not even "ab"
        plugin("unused@market", {"unused", "market"}),
    };
    // Trace: linear@tools and Linear-Mirror both take conversations 1 and 2, latest 300, from two
    // tool names and the mcp name Linear. The hook at 999 would have raised that date. ab matches
    // nothing, and unused@market, matched by nothing, has no row.
    EXPECT_EQ(sorted(tally.pluginObservations(plugins)), (Observations{
                                                             {"Linear-Mirror", 2, 300},
                                                             {"linear@tools", 2, 300},
                                                             {"review-skill", 1, 60},
                                                             {"superpowers@tools", 1, 50},
                                                         }));
    EXPECT_TRUE(tally.pluginObservations({}).empty());
}

TEST(UsageObservationsTests, PluginMatching) {
    const DiscoveredUsageItem linear = plugin("linear@tools", {"linear", "tools"});
    EXPECT_TRUE(pluginMatches(linear, "mcp__linear__create_issue"));
    EXPECT_TRUE(pluginMatches(linear, "linear"));
    // A candidate matches when it contains an alias, so toolsmith contains tools, while line,
    // shorter than linear, does not.
    EXPECT_TRUE(pluginMatches(linear, "toolsmith"));
    EXPECT_FALSE(pluginMatches(linear, "line"));
    EXPECT_FALSE(pluginMatches(linear, "LINEAR"));  // candidates arrive as canonical identifiers
    // One-letter aliases are below the three-character floor, so é credits nothing, whereas a
    // plugin named ééé matches xééé.
    EXPECT_FALSE(pluginMatches(plugin("é@x", {"é", "x"}), "é"));
    EXPECT_TRUE(pluginMatches(plugin("ééé", {}), "xééé"));
}

TEST(UsageObservationsTests, ConnectorsCountDistinctSourceConversations) {
    auto link = [](std::string source, std::string linked, ConnectorKind kind, Date createdAt) {
        ConversationLink l;
        l.sourceConversationID = std::move(source);
        l.linkedConversationID = std::move(linked);
        l.connectorKind = kind;
        l.createdAt = createdAt;
        return l;
    };
    // Links are grouped by connector kind and counted by distinct source conversation. The three
    // claude links come from s1 and s2, giving 2 with latest 50, and the copilot link gives 1 with
    // 10; linked IDs play no part.
    const Observations observations = connectorUsageObservations({
        link("s1", "l1", ConnectorKind::claude, 30),
        link("s1", "l2", ConnectorKind::claude, 50),
        link("s2", "l3", ConnectorKind::claude, 40),
        link("s1", "l4", ConnectorKind::copilot, 10),
    });
    EXPECT_EQ(sorted(observations), (Observations{{"Claude Code", 2, 50}, {"GitHub Copilot CLI", 1, 10}}));
    EXPECT_TRUE(connectorUsageObservations({}).empty());
}

}  // namespace
}  // namespace tolva
