/*
 * Exercises the retro summary that the library's query service builds from stored conversations,
 * messages and analytics facts. It covers selection, facet counts, projects and connectors, model
 * speed, billing shares, quality flags, daily activity, plugin use, cancellation, and the
 * per-conversation quality figures the report keeps between runs. The fixture wraps a QueryLibrary
 * with helpers: each test stores a batch, adds facts dated kTen, calls report and compares fields
 * of the RetroSummary. The kept-figures tests edit conversation_quality_figures directly and force
 * a part count, which they reset to 0 afterwards. SpeedFigures' rounding and empty accumulator are
 * checked on their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <tuple>

#include "AppCore/ConversationQualityScorer.h"
#include "AppCore/ModelPricing.h"
#include "LibraryQueries/Internal/ParallelScan.h"
#include "LibraryQueries/Internal/RetroReport.h"
#include "LibraryQueries/Internal/SpeedFigures.h"
#include "Platform/Error.h"
#include "QueryLibraryFixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

constexpr Date kTen = 1773144000;  // 2026-03-10 08:00 in New York

// Each test gets its own QueryLibrary, and the two installations let a test put conversations
// under the claude and codex source kinds, which selections and per-source rows tell apart.
class RetroReportTests : public ::testing::Test {
protected:
    // A default query selects every conversation. The home directory is where the report finds
    // .claude/plugins/installed_plugins.json, as the plugin tests write it there.
    RetroSummary report(ConversationQuery query = {}) {
        return library.service().retroSummary(query, library.environment().homeDirectory);
    }
    // Conversations always come from the claude installation. projectPath is set after
    // makeConversation, so the optional argument, absent by default, is what the record carries.
    ConversationRecord conversation(const std::string& id, Date updatedAt = kTen,
                                    std::optional<std::string> project = std::nullopt) {
        ConversationRecord record = makeConversation(id, claude, updatedAt, id);
        record.projectPath = std::move(project);
        return record;
    }
    // Every fact is dated kTen whatever the conversation's date, so only updatedAt decides whether
    // a date range selects a conversation. value stays empty unless given, which the speed tests
    // use to show empty values are skipped.
    void fact(const std::string& id, AnalyticsFactType type, const std::string& name,
              std::optional<double> value = std::nullopt) {
        library.insertFact(id, type, name, kTen, value);
    }
    // Reorders makeMessage's arguments so the text can default to a neutral word that scores
    // nothing.
    MessageRecord message(const ConversationRecord& c, std::int64_t ordinal, ConversationRole role, Date at,
                          const std::string& text = "ok") {
        return makeMessage(c, ordinal, text, at, role);
    }

    QueryLibrary library;
    // codex serves the cases where a selection or a subscription row must tell two sources apart.
    SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude);
    SourceInstallation codex = makeInstallation("codex:/b", SourceKind::codex);
};

// Reduces facet rows to (name, conversationCount) pairs, so ElementsAre checks both the rows and
// their order. Row is any row type with those two members.
template <class Row>
std::vector<std::pair<std::string, std::int64_t>> counts(const std::vector<Row>& rows) {
    std::vector<std::pair<std::string, std::int64_t>> result;
    for (const Row& row : rows) result.emplace_back(row.name, row.conversationCount);
    return result;
}

TEST_F(RetroReportTests, AnEmptySelectionGivesAnEmptyReportAndOtherConversationsNeverEnter) {
    // Updated sixty days before kTen, it falls outside the one-day range below, while its message
    // at kTen would fit any range. Selection must therefore go by the conversation, not by its
    // messages.
    ConversationRecord old = conversation("claude:old", kTen - 86400 * 60, "/work/app");
    library.store(
        makeBatch(claude, {old}, {message(old, 0, ConversationRole::user, kTen, "this is wrong!!")}));
    fact(old.stableID, AnalyticsFactType::model, "gpt-5");
    fact(old.stableID, AnalyticsFactType::inputTokens, "input_tokens", 100);
    // The link touches only this unselected conversation, so the connectors facet must stay empty
    // in both reports.
    library.db().saveConversationLink({"link", old.stableID, "claude:elsewhere", ConnectorKind::codex,
                                       ConversationLinkKind::linkedSpawn, kTen});

    // Its message is dated within any range; the selection names only another source.
    ConversationQuery otherSource;
    otherSource.selectedKinds = {SourceKind::codex};
    // Only codex is selected while every stored conversation is claude's, so nothing is selected.
    RetroSummary summary = report(otherSource);
    EXPECT_EQ(summary.conversationCount, 0);
    EXPECT_EQ(summary.messageCount, 0);
    EXPECT_EQ(summary.projectCount, 0);
    EXPECT_EQ(summary.unassignedConversationCount, 0);
    for (const auto* facet : {&summary.models, &summary.tools, &summary.skills, &summary.commands,
                              &summary.hooks, &summary.mcps, &summary.plugins, &summary.connectors})
        EXPECT_TRUE(facet->empty());
    EXPECT_TRUE(summary.projects.empty());
    EXPECT_TRUE(summary.modelSpeed.empty());
    EXPECT_TRUE(summary.subscriptions.empty());
    EXPECT_TRUE(summary.modelUsage.empty());
    EXPECT_TRUE(summary.projectUsage.empty());
    EXPECT_TRUE(summary.dailyActivity.empty());
    // The four totals are checked as one sum, which is zero with nothing selected.
    EXPECT_EQ(summary.totalInputTokens + summary.totalOutputTokens + summary.totalCostUSD +
                  summary.totalEstimatedCostUSD,
              0);
    // The quality section is present even for an empty selection, holding empty breakdowns, a zero
    // flag rate and no deep analysis.
    ASSERT_TRUE(summary.quality);
    EXPECT_TRUE(summary.quality->flaggedConversations.empty());
    EXPECT_TRUE(summary.quality->bySourceKind.empty());
    EXPECT_TRUE(summary.quality->byModel.empty());
    EXPECT_EQ(summary.quality->overallFlagRate, 0);
    EXPECT_FALSE(summary.quality->isDeepAnalysis);

    // A selected conversation beside it takes none of its facts.
    ConversationQuery recent;
    // This is a one-day window: fresh at kTen is inside it, and old, sixty days back, is not.
    recent.updatedAfter = kTen - 86400;
    ConversationRecord fresh = conversation("claude:fresh");
    // Storing old again beside fresh leaves it unselected, so the report counts just fresh and its
    // one message.
    library.store(makeBatch(claude, {old, fresh}, {message(fresh, 0, ConversationRole::user, kTen)}));
    // old's second gpt-5 fact must not reach the models facet, which shows only fresh's o3.
    fact(old.stableID, AnalyticsFactType::model, "gpt-5");
    fact(fresh.stableID, AnalyticsFactType::model, "o3");
    summary = report(recent);
    EXPECT_EQ(summary.conversationCount, 1);
    EXPECT_EQ(summary.messageCount, 1);
    EXPECT_THAT(counts(summary.models), ElementsAre(Pair("o3", 1)));
    // old's 100 input tokens stay out of the totals.
    EXPECT_EQ(summary.totalInputTokens, 0);
    EXPECT_TRUE(summary.connectors.empty());
}

TEST_F(RetroReportTests, CountsProjectsFacetsAndLinksInTheFacetOrder) {
    std::vector<ConversationRecord> records;
    // c0 and c1 get a project with a trailing slash; c2 to c4 get a path made only of blanks.
    for (int i = 0; i < 5; ++i)
        records.push_back(conversation(
            "claude:c" + std::to_string(i), kTen - i,
            i < 2 ? std::optional<std::string>("/work/app/") : std::optional<std::string>("  ")));
    library.store(makeBatch(claude, records));
    for (int i = 0; i < 5; ++i) {
        const std::string& id = records[i].stableID;
        fact(id, AnalyticsFactType::tool, "Read");
        fact(id, AnalyticsFactType::tool, "Read");  // once per conversation
        if (i < 3) fact(id, AnalyticsFactType::tool, i == 2 ? "bash" : "Bash");
        if (i >= 2) fact(id, AnalyticsFactType::tool, "edit");
    }
    // Two links share one selected conversation, c0. The third joins two conversations that were
    // never stored.
    for (const char* id : {"l1", "l2"})
        library.db().saveConversationLink({id, "claude:outside", "claude:c0", ConnectorKind::gemini,
                                           ConversationLinkKind::linkedSpawn, kTen});
    library.db().saveConversationLink(
        {"l3", "claude:x", "claude:y", ConnectorKind::codex, ConversationLinkKind::linkedSpawn, kTen});

    RetroSummary summary = report();
    EXPECT_EQ(summary.conversationCount, 5);
    // A path of only blanks counts as no project, so the three blank-path conversations are
    // unassigned.
    EXPECT_EQ(summary.unassignedConversationCount, 3);
    EXPECT_EQ(summary.projectCount, 1);
    // The trailing slash is dropped, so the one project row reads /work/app with its two
    // conversations.
    EXPECT_THAT(counts(summary.projects), ElementsAre(Pair("/work/app", 2)));
    // Read 5, edit 3, Bash 2, bash 1: names differing in case are two rows.
    EXPECT_THAT(counts(summary.tools),
                ElementsAre(Pair("Read", 5), Pair("edit", 3), Pair("Bash", 2), Pair("bash", 1)));
    // l1 and l2 give a single Gemini CLI conversation since both touch c0. l3 adds no codex row
    // because neither of its ends is selected.
    EXPECT_THAT(counts(summary.connectors), ElementsAre(Pair("Gemini CLI", 1)));
}

TEST_F(RetroReportTests, FacetTiesGoByNameIgnoringCase) {
    std::vector<ConversationRecord> records;
    for (int i = 0; i < 5; ++i) records.push_back(conversation("claude:c" + std::to_string(i), kTen - i));
    library.store(makeBatch(claude, records));
    for (int i = 0; i < 5; ++i) fact(records[i].stableID, AnalyticsFactType::tool, "Read");
    for (int i = 0; i < 3; ++i) fact(records[i].stableID, AnalyticsFactType::tool, "edit");
    for (int i = 2; i < 5; ++i) fact(records[i].stableID, AnalyticsFactType::tool, "Bash");
    // Read leads with 5. edit (c0 to c2) and Bash (c2 to c4) tie at 3, and the tie goes to Bash
    // because b precedes e with case set aside.
    EXPECT_THAT(counts(report().tools), ElementsAre(Pair("Read", 5), Pair("Bash", 3), Pair("edit", 3)));
}

TEST_F(RetroReportTests, SpeedFromLatencyFactsWithRoundedFiguresAndTiesByName) {
    ConversationRecord one = conversation("claude:one"), two = conversation("claude:two"),
                       three = conversation("claude:three"), both = conversation("claude:both");
    library.store(makeBatch(claude, {one, two, three, both}));
    fact(one.stableID, AnalyticsFactType::model, "m");
    fact(one.stableID, AnalyticsFactType::latencyMS, "latency_ms", 1000);
    fact(one.stableID, AnalyticsFactType::outputTokens, "output_tokens", 100);
    fact(two.stableID, AnalyticsFactType::model, "m");
    fact(two.stableID, AnalyticsFactType::latencyMS, "latency_ms", 3000);
    fact(two.stableID, AnalyticsFactType::outputTokens, "output_tokens", 500);
    fact(three.stableID, AnalyticsFactType::model, "third");
    fact(three.stableID, AnalyticsFactType::latencyMS, "latency_ms", 1000);
    fact(three.stableID, AnalyticsFactType::latencyMS, "latency_ms");  // no number: skipped
    fact(three.stableID, AnalyticsFactType::latencyMS, "latency_ms", 2000);
    fact(three.stableID, AnalyticsFactType::outputTokens, "output_tokens", 375);  // 375 / 3 s = 125
    fact(both.stableID, AnalyticsFactType::model, "beta");
    fact(both.stableID, AnalyticsFactType::model, "Alpha");
    fact(both.stableID, AnalyticsFactType::latencyMS, "latency_ms", 8000);
    fact(both.stableID, AnalyticsFactType::outputTokens, "output_tokens", 1);  // 0.125 a second

    std::vector<RetroModelSpeedSummary> rows = report().modelSpeed;
    ASSERT_EQ(rows.size(), 4u);
    // m pools one and two: two conversations, 100 + 500 = 600 output tokens, and latencies of 1000
    // and 3000 giving an average and median of 2000. The rate is 600 tokens over 4 s = 150, which
    // is total tokens over total latency, not the mean of the per-conversation rates of 100 and
    // about 167.
    EXPECT_EQ(rows[0], (RetroModelSpeedSummary{"m", 2, 600, 2000, 2000, 150}));
    // third's two numbered latency facts add up to one conversation latency of 1000 + 2000 = 3000
    // ms, which is both its average and its median.
    EXPECT_EQ(rows[1], (RetroModelSpeedSummary{"third", 1, 375, 3000, 3000, 125}));
    // both carries two models, so its one conversation counts under each. Its 1 token over 8 s
    // gives 0.125, which rounds to 0.13.
    EXPECT_EQ(rows[2], (RetroModelSpeedSummary{"Alpha", 1, 1, 8000, 8000, 0.13}));
    // Alpha and beta hold identical figures, so the name alone orders them, Alpha first.
    EXPECT_EQ(rows[3].modelName, "beta");
}

TEST_F(RetroReportTests, SpeedFallsBackToMessageTimingWithinItsBounds) {
    // All messages sit an hour before kTen. The case offsets are seconds, while the expected
    // latencies are milliseconds.
    const Date at = kTen - 3600;
    struct Case {
        const char* id;
        std::vector<std::pair<ConversationRole, double>> messages;  // role, seconds after `at`
        std::optional<double> latency;                              // absent: no row
    };
    using R = ConversationRole;
    // The expected rows come out this way. pairs keeps its 2 s gap and drops the 900 s one, giving
    // 2000. 599.5 s stays under the ten-minute bound. Exactly 600 s, a zero gap and a negative gap
    // form no pair. In tool-between the tool message stops user 0 from pairing, so only 13 − 10 =
    // 3 s counts. A lone user message has nothing to pair with.
    const std::vector<Case> cases = {
        {"claude:pairs", {{R::user, 0}, {R::assistant, 2}, {R::user, 300}, {R::assistant, 1200}}, 2000},
        {"claude:under-ten-minutes", {{R::user, 0}, {R::assistant, 599.5}}, 599500},
        {"claude:ten-minutes", {{R::user, 0}, {R::assistant, 600}}, std::nullopt},
        {"claude:same-instant", {{R::user, 0}, {R::assistant, 0}}, std::nullopt},
        {"claude:earlier", {{R::user, 10}, {R::assistant, 5}}, std::nullopt},
        {"claude:tool-between",
         {{R::user, 0}, {R::tool, 1}, {R::assistant, 2}, {R::user, 10}, {R::assistant, 13}},
         3000},
        {"claude:single", {{R::user, 0}}, std::nullopt},
    };
    std::vector<ConversationRecord> records;
    std::vector<MessageRecord> messages;
    for (const Case& c : cases) {
        records.push_back(conversation(c.id));
        for (std::size_t i = 0; i < c.messages.size(); ++i)
            messages.push_back(message(records.back(), static_cast<std::int64_t>(i), c.messages[i].first,
                                       at + c.messages[i].second));
    }
    // noModel has a valid 1 s pair but no model fact, so it yields no speed row.
    ConversationRecord noModel = conversation("claude:no-model");
    records.push_back(noModel);
    messages.push_back(message(noModel, 0, R::user, at));
    messages.push_back(message(noModel, 1, R::assistant, at + 1));
    library.store(makeBatch(claude, records, messages));
    for (const Case& c : cases) {
        // Each case's model is named after its id, so every row maps back to its case.
        fact(c.id, AnalyticsFactType::model, c.id);
        fact(c.id, AnalyticsFactType::latencyMS, "latency_ms", 0);  // not above 0: timing decides
    }

    std::map<std::string, double> latencies;
    for (const RetroModelSpeedSummary& row : report().modelSpeed) latencies[row.modelName] = row.avgLatencyMS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.latency) {
            ASSERT_TRUE(latencies.contains(c.id));
            EXPECT_NEAR(latencies[c.id], *c.latency, 0.01);
        } else {
            EXPECT_FALSE(latencies.contains(c.id));
        }
    }
    // Only pairs, under-ten-minutes and tool-between yield rows; noModel adds none.
    EXPECT_EQ(latencies.size(), 3u);
}

TEST_F(RetroReportTests, BillingSharesAmongModelsAndPricesOnlyKnownOnes) {
    const std::string priced = "claude-sonnet-4-5";
    // These preconditions make one model priced by the pricing table and the other unknown to it,
    // which the split below depends on.
    ASSERT_TRUE(ModelPricing::rate(priced));
    ASSERT_FALSE(ModelPricing::rate("house-model"));
    ConversationRecord shared = conversation("claude:shared", kTen, "/work/app");
    ConversationRecord bare = conversation("claude:bare", kTen - 1);
    ConversationRecord outputOnly = makeConversation("codex:output-only", codex, kTen - 2);
    ConversationRecord nothing = makeConversation("codex:nothing", codex, kTen - 3);
    library.store(makeBatch(claude, {shared, bare}));
    library.store(makeBatch(codex, {outputOnly, nothing}));
    // shared has two distinct models, so its 1000 input, 500 output and 0.2 reported cost split
    // evenly into 500, 250 and 0.1 for each model.
    fact(shared.stableID, AnalyticsFactType::model, priced);
    fact(shared.stableID, AnalyticsFactType::model, "house-model");
    fact(shared.stableID, AnalyticsFactType::model, "house-model");  // one name, counted once
    fact(shared.stableID, AnalyticsFactType::inputTokens, "input_tokens", 1000);
    fact(shared.stableID, AnalyticsFactType::outputTokens, "output_tokens", 500);
    fact(shared.stableID, AnalyticsFactType::costUSD, "cost_usd", 0.2);
    // bare and the two codex conversations have no model, so their figures go to the Unknown row.
    fact(bare.stableID, AnalyticsFactType::inputTokens, "input_tokens", 40);
    fact(bare.stableID, AnalyticsFactType::costUSD, "cost_usd", 3);
    fact(outputOnly.stableID, AnalyticsFactType::outputTokens, "output_tokens", 70);

    RetroSummary summary = report();
    // The estimate covers only the priced model's half of the tokens; the unpriced model adds
    // nothing to the estimated total.
    const double estimate = ModelPricing::estimateCost(priced, 500, 250);
    // The totals are 1000 + 40 input, 500 + 70 output, and 0.2 + 3 reported cost.
    EXPECT_EQ(summary.totalInputTokens, 1040);
    EXPECT_EQ(summary.totalOutputTokens, 570);
    EXPECT_DOUBLE_EQ(summary.totalCostUSD, 3.2);
    EXPECT_DOUBLE_EQ(summary.totalEstimatedCostUSD, estimate);

    // Unknown ranks by its reported 3 and the unpriced model by its reported 0.1; the priced one by
    // its estimate (below its reported 0.1).
    ASSERT_LT(estimate, 0.1);
    ASSERT_EQ(summary.modelUsage.size(), 3u);
    // Unknown gathers bare, output-only and nothing: three conversations, 40 input from bare, 70
    // output from output-only, a cost of 3 and no estimate.
    EXPECT_EQ(summary.modelUsage[0], (RetroModelUsageSummary{"Unknown", 3, 40, 70, 3, 0}));
    EXPECT_EQ(summary.modelUsage[1].modelName, "house-model");
    EXPECT_EQ(summary.modelUsage[1].estimatedCostUSD, 0);
    EXPECT_DOUBLE_EQ(summary.modelUsage[1].totalCostUSD, 0.1);
    EXPECT_EQ(summary.modelUsage[2].modelName, priced);
    EXPECT_EQ(summary.modelUsage[2].conversationCount, 1);
    EXPECT_EQ(summary.modelUsage[2].totalInputTokens, 500);
    EXPECT_EQ(summary.modelUsage[2].totalOutputTokens, 250);
    EXPECT_DOUBLE_EQ(summary.modelUsage[2].totalCostUSD, 0.1);
    EXPECT_DOUBLE_EQ(summary.modelUsage[2].estimatedCostUSD, estimate);

    ASSERT_EQ(summary.projectUsage.size(), 2u);
    // bare, output-only and nothing have no project; they form the No Project row, which comes
    // first here.
    EXPECT_EQ(summary.projectUsage[0].name, "No Project");
    EXPECT_EQ(summary.projectUsage[0].conversationCount, 3);
    EXPECT_EQ(summary.projectUsage[0].totalOutputTokens, 70);
    EXPECT_EQ(summary.projectUsage[1].name, "/work/app");
    EXPECT_THAT(summary.projectUsage[1].modelNames, ElementsAre(priced, "house-model"));

    ASSERT_EQ(summary.subscriptions.size(), 2u);
    // Each installation holds two conversations, and each subscription row counts two.
    for (const RetroSubscriptionSummary& row : summary.subscriptions) EXPECT_EQ(row.conversationCount, 2);
}

TEST_F(RetroReportTests, AnUnknownRowOfOutputTokensAloneIsLeftOutAndNamesSortPlainly) {
    ConversationRecord outputOnly = conversation("claude:output-only");
    ConversationRecord named = conversation("claude:named", kTen - 1);
    library.store(makeBatch(claude, {outputOnly, named}));
    // With output tokens but no model, the conversation adds to the totals yet gives no Unknown
    // model row. In the billing case above, by contrast, Unknown also held input tokens and cost.
    fact(outputOnly.stableID, AnalyticsFactType::outputTokens, "output_tokens", 70);
    for (const char* model : {"b", "B", "a"}) fact(named.stableID, AnalyticsFactType::model, model);

    RetroSummary summary = report();
    EXPECT_EQ(summary.totalOutputTokens, 70);
    for (const RetroModelUsageSummary& row : summary.modelUsage) EXPECT_NE(row.modelName, "Unknown");
    ASSERT_EQ(summary.subscriptions.size(), 1u);
    // Model names here sort in plain byte order, upper case first, unlike facet ties, which set
    // case aside.
    EXPECT_THAT(summary.subscriptions[0].modelNames, ElementsAre("B", "a", "b"));
}

TEST_F(RetroReportTests, QualityFlagsAtTheThresholdAndBreaksDownByGroup) {
    using R = ConversationRole;
    // "you keep" counts 3 to frustration, "!!" 1; "it should be" 3 to errors, "redo" and "start over" 2.
    const std::string seven = "you keep adding files and you keep renaming them ok!!";
    // The added text raises seven's frustration of 6 + 1 to 8, as the flagged score below
    // confirms.
    const std::string eight = seven + " fine??";
    // This scores 3 + 2 + 2 = 7 error points.
    const std::string sevenErrors = "it should be green, redo it and start over";
    ConversationRecord flagged = conversation("claude:eight", kTen, "/work/app");
    // fourteen holds seven frustration and seven error points, 14 in all, yet is not flagged,
    // while the one at 8 frustration is. The flag follows frustration, not the total.
    ConversationRecord fourteen = conversation("claude:fourteen", kTen - 1, "/work/app");
    ConversationRecord calm = conversation("claude:calm", kTen - 2);
    // silent has no messages at all.
    ConversationRecord silent = conversation("claude:silent", kTen - 3, "/work/app");
    std::vector<MessageRecord> messages = {
        message(flagged, 0, R::user, kTen, eight),    message(fourteen, 0, R::user, kTen, seven),
        message(fourteen, 1, R::assistant, kTen + 1), message(fourteen, 2, R::user, kTen + 2, sevenErrors),
        message(calm, 0, R::user, kTen, "thanks"),
    };
    library.store(makeBatch(claude, {flagged, fourteen, calm, silent}, messages));
    fact(flagged.stableID, AnalyticsFactType::model, "m");
    fact(flagged.stableID, AnalyticsFactType::model, "m");
    fact(fourteen.stableID, AnalyticsFactType::model, "m");
    fact(calm.stableID, AnalyticsFactType::model, "n");

    RetroSummary summary = report();
    ASSERT_TRUE(summary.quality);
    const RetroQualitySummary& quality = *summary.quality;
    ASSERT_EQ(quality.flaggedConversations.size(), 1u);
    EXPECT_EQ(quality.flaggedConversations[0].conversationID, flagged.stableID);
    EXPECT_EQ(quality.flaggedConversations[0].frustrationScore, 8);
    // One flagged conversation among four gives 0.25; silent counts in the denominator.
    EXPECT_EQ(quality.overallFlagRate, 0.25);
    ASSERT_EQ(quality.bySourceKind.size(), 1u);
    const QualityBreakdown& source = quality.bySourceKind[0];
    EXPECT_EQ(source.name, "claude");
    EXPECT_EQ(source.totalConversations, 4);  // the silent one is not scored, yet counted
    EXPECT_EQ(source.flaggedConversations, 1);
    // Totals average over all four: 8, 14, and 0 for calm and silent, giving 5.5.
    EXPECT_EQ(source.averageScore, (8.0 + 14 + 0) / 4);
    // m: 2 conversations, 1 flagged; n: 1, none.
    ASSERT_EQ(quality.byModel.size(), 2u);
    // m takes flagged, whose repeated m counts once, and fourteen. That gives a rate of 1/2 and an
    // average of (8 + 14) / 2 = 11.
    EXPECT_EQ(quality.byModel[0], (QualityBreakdown{"m", 2, 1, 0.5, 11}));
    EXPECT_EQ(quality.byModel[1], (QualityBreakdown{"n", 1, 0, 0, 0}));
    ASSERT_EQ(quality.byProject.size(), 1u);  // the conversation without a project is in none
    // flagged, fourteen and silent share /work/app; calm has no project.
    EXPECT_EQ(quality.byProject[0].totalConversations, 3);
    // No skill facts exist, so there are no skill rows.
    EXPECT_TRUE(quality.bySkill.empty());
}

TEST_F(RetroReportTests, FlaggedConversationsGoByTotalScore) {
    using R = ConversationRole;
    // This text has the same frustration as eight above, enough to flag both conversations.
    const std::string eight = "you keep adding files and you keep renaming them ok!! fine??";
    ConversationRecord lower = conversation("claude:lower", kTen);
    ConversationRecord higher = conversation("claude:higher", kTen - 1);
    library.store(makeBatch(claude, {lower, higher},
                            {message(lower, 0, R::user, kTen, eight),
                             message(higher, 0, R::user, kTen, eight + " this is broken")}));
    RetroSummary summary = report();
    ASSERT_EQ(summary.quality->flaggedConversations.size(), 2u);
    // higher comes first although lower was updated more recently, so the order follows total
    // score, not recency.
    EXPECT_EQ(summary.quality->flaggedConversations[0].conversationID, higher.stableID);
    EXPECT_GT(summary.quality->flaggedConversations[0].totalScore,
              summary.quality->flaggedConversations[1].totalScore);
}

TEST_F(RetroReportTests, DailyActivityFollowsLocalDaysAcrossTheChangeToSummerTime) {
    // New York moves its clocks forward on 2026-03-08 at 02:00, so that day has 23 hours.
    constexpr Date march7 = 1772859600, march8 = 1772946000, march9 = 1773028800;
    ConversationRecord lateSeventh = conversation("claude:a", march8 - 1800);
    ConversationRecord earlyEighth = conversation("claude:b", march8 + 1800);
    ConversationRecord lateEighth = conversation("claude:c", march9 - 1800);
    ConversationRecord earlyNinth = conversation("claude:d", march9 + 1800);
    library.store(makeBatch(claude, {lateSeventh, earlyEighth, lateEighth, earlyNinth},
                            {message(earlyEighth, 0, ConversationRole::user, march8),
                             message(earlyEighth, 1, ConversationRole::assistant, march8 + 1),
                             message(earlyNinth, 0, ConversationRole::user, march9)}));

    RetroSummary summary = report();
    EXPECT_EQ(summary.messageCount, 3);
    // Each row holds a day start, the conversations updated that day and the messages sent that
    // day. lateSeventh lands on march7 with no messages, earlyEighth and lateEighth on march8 with
    // earlyEighth's two messages, and earlyNinth on march9 with its one.
    EXPECT_THAT(summary.dailyActivity,
                ElementsAre(RetroDailyActivity{march7, 1, 0}, RetroDailyActivity{march8, 2, 2},
                            RetroDailyActivity{march9, 1, 1}));
}

TEST_F(RetroReportTests, CountsInstalledPluginsThatTheConversationsUsed) {
    const std::filesystem::path home = library.environment().homeDirectory;
    std::filesystem::create_directories(home / ".claude/plugins");
    // Two plugins are installed, but only review-kit is named by any conversation.
    std::ofstream(home / ".claude/plugins/installed_plugins.json")
        << R"({"plugins": {"review-kit@market": {}, "unused-kit@market": {}}})";
    ConversationRecord one = conversation("claude:one"), two = conversation("claude:two", kTen - 1);
    library.store(makeBatch(claude, {one, two}));
    // one names review-kit by skill and by command, and two by a tool prefixed review-kit:. Each
    // conversation counts once, giving 2, and unused-kit gets no row.
    fact(one.stableID, AnalyticsFactType::skill, "review-kit");
    fact(one.stableID, AnalyticsFactType::command, "/review-kit");
    fact(two.stableID, AnalyticsFactType::tool, "review-kit:lint");
    EXPECT_THAT(counts(report().plugins), ElementsAre(Pair("review-kit@market", 2)));
}

TEST_F(RetroReportTests, ARequestedStopEndsTheReport) {
    library.store(makeBatch(claude, {conversation("claude:one")}));
    std::stop_source stop;
    // The stop is requested before the call, so the report must end with an Error instead of a
    // summary.
    stop.request_stop();
    EXPECT_THROW(library.service().retroSummary({}, library.environment().homeDirectory, stop.get_token()),
                 Error);
}

// What a report derives from messages is kept, and a later report from the kept figures, whether it
// reads the whole table or looks its few conversations up, equals one made from the messages.
TEST_F(RetroReportTests, AReportFromKeptFiguresEqualsTheOneMadeFromMessages) {
    using R = ConversationRole;
    // flagged's user texts carry frustration; timed has two user-to-assistant pairs of 2 s and 50
    // s.
    ConversationRecord flagged = conversation("claude:flagged", kTen, "/work/app");
    ConversationRecord timed = conversation("claude:timed", kTen - 1);
    ConversationRecord silent = conversation("claude:silent", kTen - 2, "/work/app");
    std::vector<ConversationRecord> records = {flagged, timed, silent};
    std::vector<MessageRecord> messages = {
        message(flagged, 0, R::user, kTen, "you keep adding files and you keep renaming them!! why??"),
        message(flagged, 1, R::assistant, kTen + 4),
        message(flagged, 2, R::user, kTen + 9, "NO, STOP THAT. try again from scratch"),
        message(timed, 0, R::user, kTen - 300, "please add a test"),
        message(timed, 1, R::assistant, kTen - 298),
        message(timed, 2, R::user, kTen - 200, "please add a test"),
        message(timed, 3, R::assistant, kTen - 150),
    };
    // Older conversations, so that the last days' report holds a few of the library's.
    for (int i = 0; i < 6; ++i) {
        // Ninety days old, these fall outside the one-day query, so that query reads three of the
        // nine conversations.
        records.push_back(conversation("claude:old" + std::to_string(i), kTen - 86400 * 90));
        messages.push_back(message(records.back(), 0, R::user, kTen - 86400 * 90, "this is wrong"));
    }
    library.store(makeBatch(claude, records, messages));
    const std::filesystem::path home = library.environment().homeDirectory;
    std::filesystem::create_directories(home / ".claude/plugins");
    std::ofstream(home / ".claude/plugins/installed_plugins.json")
        << R"({"plugins": {"review-kit@market": {}}})";
    // Facts of every type the report reads, two conversations' interleaved, names repeated, in
    // other case and in both canonical forms, numbers summed, missing or summed past the largest.
    using T = AnalyticsFactType;
    const double huge = std::numeric_limits<double>::max();
    const std::vector<std::tuple<const ConversationRecord*, T, std::string, std::optional<double>>> facts = {
        {&flagged, T::model, "m", {}},
        {&timed, T::model, "m", {}},
        {&flagged, T::tool, "Read", {}},
        {&timed, T::tool, "read", {}},
        {&flagged, T::tool, "caf\u00e9", {}},
        {&flagged, T::tool, "cafe\u0301", {}},
        {&timed, T::tool, "cafe\u0301", {}},
        {&flagged, T::tool, "Read", 3},
        {&flagged, T::skill, "review-kit", {}},
        {&timed, T::command, "/review-kit", {}},
        {&flagged, T::hook, "PreToolUse", {}},
        {&timed, T::mcp, "github", {}},
        {&flagged, T::inputTokens, "input_tokens", 0.1},
        {&timed, T::inputTokens, "input_tokens", 40},
        {&flagged, T::inputTokens, "input_tokens", 0.2},
        {&flagged, T::inputTokens, "cache_tokens", 0.3},
        {&flagged, T::outputTokens, "output_tokens", {}},
        {&timed, T::outputTokens, "output_tokens", 7},
        {&flagged, T::costUSD, "cost_usd", 0.25},
        {&timed, T::latencyMS, "latency_ms", huge},
        {&timed, T::inputTokens, "input_tokens", huge},
        {&timed, T::inputTokens, "input_tokens", huge},
        {&flagged, T::model, "M", {}},
        {&flagged, T::latencyMS, "latency_ms", 0},
    };
    for (const auto& [owner, type, name, value] : facts) fact(owner->stableID, type, name, value);

    // The first report scores every stored conversation and keeps one figures row each at the
    // current version, including those later queries won't select.
    report();
    // A separate read-only connection reads the table straight from the library file.
    SQLiteConnection raw(library.environment().libraryFileURL().string(),
                         {.readOnly = true, .busyTimeout = {}});
    EXPECT_EQ(raw.queryText("SELECT COUNT(*) FROM conversation_quality_figures WHERE figures_version = " +
                            std::to_string(RetroReport::kFiguresVersion)),
              std::to_string(records.size()));
    // Clearing the version makes the next report treat every kept row as stale and derive figures
    // from the messages again.
    library.execute("UPDATE conversation_quality_figures SET figures_version = NULL");

    ConversationQuery recent;
    recent.updatedAfter = kTen - 86400;
    // In the second pass, made is read from figures kept by the first pass's last report. It is
    // then checked against figures derived anew once the version is cleared again.
    for (const ConversationQuery& query : {ConversationQuery{}, recent}) {
        const RetroSummary made = report(query);
        ASSERT_TRUE(made.quality);
        EXPECT_EQ(made.quality->flaggedConversations.size(), 1u);
        EXPECT_FALSE(made.tools.empty());
        EXPECT_FALSE(made.plugins.empty());
        // Figures kept by the report just made must give the same summary.
        EXPECT_EQ(report(query), made);
        // Read and made in parts at once, as for a large library.
        library.execute("UPDATE conversation_quality_figures SET figures_version = NULL");
        // With three parts, the first report derives figures in parts and the second reads the
        // kept figures in parts; both must equal made.
        forcePartCountForTesting(3);
        EXPECT_EQ(report(query), made);
        EXPECT_EQ(report(query), made);
        // Zero restores the default part count for the tests that follow.
        forcePartCountForTesting(0);
    }
}

TEST_F(RetroReportTests, KeptFiguresServeAfterARestartUntilTheConversationIsWrittenAgain) {
    ConversationRecord one = conversation("claude:one");
    library.store(makeBatch(claude, {one}, {message(one, 0, ConversationRole::user, kTen, "thanks")}));
    // Runs a fresh summary on the given service and lists the flagged frustration scores in order.
    auto flaggedScores = [&](AnalyticsQueryService& service) {
        const auto summary = service.retroSummary({}, library.environment().homeDirectory);
        std::vector<std::int64_t> scores;
        for (const auto& score : summary.quality->flaggedConversations)
            scores.push_back(score.frustrationScore);
        return scores;
    };
    // thanks carries no frustration, so nothing is flagged.
    EXPECT_TRUE(flaggedScores(library.service()).empty());

    // Kept figures are what the next report gives, in this process or another.
    library.execute("UPDATE conversation_quality_figures SET frustration_score = 40");
    EXPECT_THAT(flaggedScores(library.service()), ElementsAre(40));
    {
        // A second database opened on the same environment, as another process would open it,
        // reads the same kept 40.
        TolvaDatabase restarted(library.environment());
        AnalyticsQueryService service(restarted);
        EXPECT_THAT(flaggedScores(service), ElementsAre(40));
    }
    // Figures of another version of the scoring are made again.
    library.execute("UPDATE conversation_quality_figures SET figures_version = figures_version + 1");
    EXPECT_TRUE(flaggedScores(library.service()).empty());

    // Messages imported anew are scored anew, whatever was kept before.
    library.execute("UPDATE conversation_quality_figures SET frustration_score = 40");
    // Storing the conversation with a new message makes its kept 40 stale, and the new text scores
    // 8 frustration.
    library.store(makeBatch(
        claude, {one},
        {message(one, 0, ConversationRole::user, kTen, "thanks"),
         message(one, 1, ConversationRole::user, kTen + 1, "you keep failing, you never listen!! why??")}));
    EXPECT_THAT(flaggedScores(library.service()), ElementsAre(8));

    // Read in parts by ranges of conversation ids, every row is found once, and a hidden
    // conversation's row, read with the others, stays out of the report.
    std::vector<ConversationRecord> more;
    std::vector<MessageRecord> messages;
    for (int i = 0; i < 7; ++i) {
        more.push_back(conversation("claude:more" + std::to_string(i), kTen - i));
        // more3 is hidden, leaving six of these visible.
        more.back().isHidden = i == 3;
        messages.push_back(message(more.back(), 0, ConversationRole::user, kTen - i, "thanks"));
    }
    library.store(makeBatch(claude, more, messages));
    // This report keeps figures for the new conversations, so the update below reaches every row.
    flaggedScores(library.service());
    library.execute("UPDATE conversation_quality_figures SET frustration_score = 40");
    for (std::size_t parts : {1, 3, 8}) {
        forcePartCountForTesting(parts);
        const RetroSummary summary = library.service().retroSummary({}, library.environment().homeDirectory);
        // one plus six visible new conversations are counted; the hidden one must not be.
        EXPECT_GE(summary.conversationCount, 6) << parts;
        // With every kept score at 40, each visible conversation is flagged. One flagged entry per
        // selected conversation then shows that no range was skipped or read twice and that the
        // hidden row stayed out, for 1, 3 and 8 parts.
        ASSERT_EQ(summary.quality->flaggedConversations.size(), summary.conversationCount) << parts;
        for (const auto& score : summary.quality->flaggedConversations)
            EXPECT_EQ(score.frustrationScore, 40) << parts;
    }
    forcePartCountForTesting(0);
}

TEST(SpeedFiguresTests, RoundsHalvesAwayFromZeroAndGivesNoFigureForNonFiniteValues) {
    // 0.125 is exact in binary, so this is a true half and rounds up; the negative half rounds
    // down, away from zero.
    EXPECT_EQ(SpeedFigures::roundedToHundredths(0.125), 0.13);
    EXPECT_EQ(SpeedFigures::roundedToHundredths(-0.125), -0.13);
    EXPECT_EQ(SpeedFigures::roundedToHundredths(1000.0 / 3), 333.33);
    EXPECT_EQ(SpeedFigures::roundedToHundredths(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(SpeedFigures::roundedToHundredths(std::numeric_limits<double>::infinity()), std::nullopt);
    // The largest finite double yields no figure, just as the non-finite values do.
    EXPECT_EQ(SpeedFigures::roundedToHundredths(std::numeric_limits<double>::max()), std::nullopt);
    SpeedFigures::Accumulator none;
    // An accumulator with no samples has no average that rounds to a figure, while its rate and
    // median fall back to 0.
    EXPECT_FALSE(SpeedFigures::roundedToHundredths(none.averageLatencyMS()));
    EXPECT_EQ(none.outputTokensPerSecond(), 0);
    EXPECT_EQ(none.medianLatencyMS(), 0);
}

TEST_F(RetroReportTests, ALatencyBeyondTheLargestNumberShowsNoFigure) {
    ConversationRecord huge = conversation("claude:huge");
    library.store(makeBatch(claude, {huge}));
    fact(huge.stableID, AnalyticsFactType::model, "m");
    // The two largest-double facts sum to infinity as the conversation's latency, so every figure
    // falls back to 0 while the row itself remains.
    fact(huge.stableID, AnalyticsFactType::latencyMS, "latency_ms", std::numeric_limits<double>::max());
    fact(huge.stableID, AnalyticsFactType::latencyMS, "latency_ms", std::numeric_limits<double>::max());
    std::vector<RetroModelSpeedSummary> rows = report().modelSpeed;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].avgLatencyMS, 0);
    EXPECT_EQ(rows[0].medianLatencyMS, 0);
    EXPECT_EQ(rows[0].outputTokensPerSecond, 0);
}

}  // namespace
}  // namespace tolva::testing
