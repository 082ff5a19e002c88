#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LibraryQueries/AnalyticsQueryService.h"
#include "LibraryQueries/Internal/LibraryAnalyses.h"
#include "Platform/Numbers.h"
#include "Platform/PathText.h"
#include "QueryLibraryFixture.h"
#include "TestSupport/ScopedLocale.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;

constexpr Date kMarch10Morning = 1773144000;  // 2026-03-10 08:00 in New York (12:00 UTC)

class AnalysesTests : public ::testing::Test {
protected:
    TolvaQueryResult breakdown(TolvaAnalyzeDimension by, TolvaMetric metric,
                               const AnalyticsFilters& filters = {}, std::int64_t limit = 100,
                               std::int64_t offset = 0) {
        return library.service().analyzeBreakdown(by, metric, filters, limit, offset);
    }
    // name → value of every breakdown row, in order.
    std::vector<std::pair<std::string, double>> rows(const TolvaQueryResult& result,
                                                     const char* key = "breakdown") {
        std::vector<std::pair<std::string, double>> values;
        for (const JSONValue& row : array(result.data, key))
            values.emplace_back(text(row, "name"), number(row, "value"));
        return values;
    }
    std::vector<std::pair<std::string, double>> series(TolvaMetric metric, TolvaTrendBucket bucket,
                                                       const AnalyticsFilters& filters = {}) {
        std::vector<std::pair<std::string, double>> points;
        JSONValue data = library.service().analyzeTrend(metric, bucket, filters).data;
        for (const JSONValue& point : array(data, "series"))
            points.emplace_back(text(point, "bucket"), number(point, "value"));
        EXPECT_EQ(number(member(data, "summary"), "point_count"), points.size());
        EXPECT_TRUE(array(data, "sample_excerpts").empty());
        return points;
    }

    QueryLibrary library;
    SourceInstallation claude = makeInstallation("claude:/a", SourceKind::claude);
    SourceInstallation codex = makeInstallation("codex:/b", SourceKind::codex);
};

using Rows = std::vector<std::pair<std::string, double>>;

TEST_F(AnalysesTests, BreakdownCountsEachValueOfAConversation) {
    ConversationRecord both = makeConversation("claude:both", claude, 1000);
    ConversationRecord one = makeConversation("claude:one", claude, 2000);
    ConversationRecord none = makeConversation("claude:none", claude, 3000);
    library.store(makeBatch(claude, {both, one, none},
                            {modelMessage(both, 0, "gpt-alpha"), modelMessage(both, 1, "GPT-Beta"),
                             modelMessage(one, 0, "gpt-alpha"), toolMessage(none, 0, "Bash")}));

    TolvaQueryResult result = breakdown(TolvaAnalyzeDimension::model, TolvaMetric::conversationCount);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(rows(result), (Rows{{"gpt-alpha", 2}, {"GPT-Beta", 1}}));
    EXPECT_EQ(member(result.data, "summary"), JSONValue(JSONValue::Object{{"dimension", "model"},
                                                                          {"metric", "conversation_count"},
                                                                          {"group_count", 2},
                                                                          {"total_value", 3}}));
    EXPECT_THAT(strings(member(array(result.data, "breakdown")[0], "sample_ids")),
                ElementsAre("claude:both", "claude:one"));
    EXPECT_TRUE(member(result.data, "next_cursor").isNull());

    // Equal values: names ignoring case, "alpha" before "Beta".
    AnalyticsFilters onlyBoth;
    onlyBoth.conversationIDs = {"claude:both"};
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::model, TolvaMetric::conversationCount, onlyBoth)),
              (Rows{{"gpt-alpha", 1}, {"GPT-Beta", 1}}));
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::tool, TolvaMetric::conversationCount)),
              (Rows{{"Bash", 1}}));
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::client, TolvaMetric::conversationCount)),
              (Rows{{"claude", 3}}));

    // The page is cut after ordering; the summary still covers every group.
    result = breakdown(TolvaAnalyzeDimension::model, TolvaMetric::conversationCount, {}, 1, 0);
    EXPECT_EQ(rows(result), (Rows{{"gpt-alpha", 2}}));
    EXPECT_EQ(text(result.data, "next_cursor"), "1");
    result = breakdown(TolvaAnalyzeDimension::model, TolvaMetric::conversationCount, {}, 0, 0);
    EXPECT_TRUE(rows(result).empty());
    EXPECT_TRUE(member(result.data, "next_cursor").isNull());
    EXPECT_EQ(number(member(result.data, "summary"), "total_value"), 3);
}

TEST_F(AnalysesTests, BreakdownWindowsAndMetrics) {
    ConversationRecord a = makeConversation("claude:a", claude, 1000);
    a.projectPath = "~/app/";
    ConversationRecord b = makeConversation("claude:b", claude, 2000);
    b.projectPath = paths::processHomeDirectory() + "/app";
    ConversationRecord c = makeConversation("claude:c", claude, 3000);
    c.projectPath = "  ";
    library.store(makeBatch(
        claude, {a, b, c},
        {modelMessage(a, 0, "gpt-x"), makeMessage(a, 1, "in", 1500), makeMessage(a, 2, "early", 500),
         makeMessage(b, 0, "in", 1800), numberMessage(b, 1, "output_tokens", 40)}));

    AnalyticsFilters window;
    window.since = 1000;
    window.until = 2000;
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::project, TolvaMetric::conversationCount, window)),
              (Rows{{paths::processHomeDirectory() + "/app", 2}}));
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::project, TolvaMetric::conversationCount)),
              (Rows{{paths::processHomeDirectory() + "/app", 2}, {"unassigned", 1}}));

    // Messages inside the window, grouped by their conversation's values, sampled by conversation.
    TolvaQueryResult messages = breakdown(TolvaAnalyzeDimension::client, TolvaMetric::messageCount, window);
    // a's model message (1000) and "in" (1500), b's "in" (1800) and number message (1000).
    EXPECT_EQ(rows(messages), (Rows{{"claude", 4}}));
    EXPECT_THAT(strings(member(array(messages.data, "breakdown")[0], "sample_ids")),
                ElementsAre("claude:a", "claude:b"));

    // A fact observed in the window counts for every model its conversation ever used.
    library.insertFact("claude:a", AnalyticsFactType::outputTokens, "output_tokens", 1500, 7);
    library.insertFact("claude:a", AnalyticsFactType::outputTokens, "output_tokens", 9000, 100);
    library.insertFact("claude:c", AnalyticsFactType::model, "gpt-x", 1);
    library.insertFact("claude:c", AnalyticsFactType::outputTokens, "output_tokens", 1500);  // no number
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::model, TolvaMetric::outputTokens, window)),
              (Rows{{"gpt-x", 7}}));
    TolvaQueryResult tokens = breakdown(TolvaAnalyzeDimension::client, TolvaMetric::outputTokens, window);
    EXPECT_EQ(rows(tokens), (Rows{{"claude", 47}}));
    EXPECT_THAT(strings(member(array(tokens.data, "breakdown")[0], "sample_ids")),
                ElementsAre("claude:a", "claude:b", "claude:c"));
}

// A fact metric by a fact dimension reads both kinds of fact in one pass: the dimension's names
// (an unknown fact type reading as a tool) and the metric's figures in the window, those of a
// hidden conversation only when hidden conversations are included.
TEST_F(AnalysesTests, FactMetricByFactDimension) {
    ConversationRecord a = makeConversation("claude:a", claude, 1000);
    ConversationRecord b = makeConversation("claude:b", claude, 1000);
    ConversationRecord hidden = makeConversation("claude:h", claude, 1000);
    hidden.isHidden = true;
    library.store(makeBatch(claude, {a, b, hidden},
                            {toolMessage(a, 0, "Bash"), toolMessage(b, 0, "Bash"), toolMessage(b, 1, "Edit"),
                             toolMessage(hidden, 0, "Bash")}));
    library.execute(
        "INSERT INTO analytics_facts (id, conversation_id, source_kind, observed_at, fact_type, name) "
        "VALUES ('odd', 'claude:a', 'claude', 1000, 'Widget', 'Probe')");
    library.insertFact("claude:a", AnalyticsFactType::totalTokens, "total_tokens", 1000, 100);
    library.insertFact("claude:a", AnalyticsFactType::totalTokens, "total_tokens", 5000, 7);
    library.insertFact("claude:b", AnalyticsFactType::totalTokens, "total_tokens", 1500, 20);
    library.insertFact("claude:h", AnalyticsFactType::totalTokens, "total_tokens", 1500, 1000);
    AnalyticsFilters window;
    window.since = 500;
    window.until = 2000;
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::tool, TolvaMetric::totalTokens, window)),
              (Rows{{"Bash", 120}, {"Probe", 100}, {"Edit", 20}}));
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::tool, TolvaMetric::totalTokens)),
              (Rows{{"Bash", 127}, {"Probe", 107}, {"Edit", 20}}));
    AnalyticsFilters withHidden;
    withHidden.includeHidden = true;
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::tool, TolvaMetric::totalTokens, withHidden)),
              (Rows{{"Bash", 1127}, {"Probe", 107}, {"Edit", 20}}));
    EXPECT_TRUE(rows(breakdown(TolvaAnalyzeDimension::skill, TolvaMetric::totalTokens)).empty());
}

// A library written before numbers were checked on import may hold infinite, negative or absurd
// values: they count as no figure, so sums stay finite and every answer can be written as JSON.
TEST_F(AnalysesTests, StoredNumbersOutOfRangeAreNoFigure) {
    ConversationRecord a = makeConversation("claude:a", claude, 1000);
    ConversationRecord b = makeConversation("claude:b", claude, 1000);
    library.store(makeBatch(claude, {a, b}, {modelMessage(a, 0, "gpt-x"), modelMessage(b, 0, "gpt-x")}));
    library.insertFact("claude:a", AnalyticsFactType::outputTokens, "output_tokens", 1000, 777);
    library.execute("UPDATE analytics_facts SET value_number = 9e999 WHERE value_number = 777");  // infinite
    library.insertFact("claude:a", AnalyticsFactType::outputTokens, "output_tokens", 1000, 1e308);
    library.insertFact("claude:b", AnalyticsFactType::outputTokens, "output_tokens", 1000, 1e308);
    library.insertFact("claude:b", AnalyticsFactType::outputTokens, "output_tokens", 1000, -40);
    library.insertFact("claude:b", AnalyticsFactType::outputTokens, "output_tokens", 1000, 12);
    library.insertFact("claude:a", AnalyticsFactType::latencyMS, "latency_ms", 1000, 1e-320);

    const TolvaQueryResult tokens = breakdown(TolvaAnalyzeDimension::model, TolvaMetric::outputTokens);
    EXPECT_EQ(rows(tokens), (Rows{{"gpt-x", 12}}));
    EXPECT_EQ(series(TolvaMetric::outputTokens, TolvaTrendBucket::day),
              (Rows{{"1969-12-31T05:00:00.000Z", 12}}));
    const TolvaQueryResult speed = library.service().analyzeSpeed(TolvaAnalyzeDimension::model, {}, 100, 0);
    for (const TolvaQueryResult* result : {&tokens, &speed}) {
        EXPECT_NO_THROW(JSONRendering::render(result->data, false));
    }
}

TEST_F(AnalysesTests, SamplesAreTheFirstFiveIdsInPlainTextOrder) {
    std::vector<ConversationRecord> conversations;
    for (std::string id : {"g", "F", "e", "D", "c", "B", "a"})
        conversations.push_back(makeConversation("claude:" + id, claude));
    library.store(makeBatch(claude, conversations));
    TolvaQueryResult result = breakdown(TolvaAnalyzeDimension::client, TolvaMetric::conversationCount);
    EXPECT_THAT(strings(member(array(result.data, "breakdown")[0], "sample_ids")),
                ElementsAre("claude:B", "claude:D", "claude:F", "claude:a", "claude:c"));
}

TEST_F(AnalysesTests, UntilIsInclusive) {
    library.store(makeBatch(claude, {makeConversation("claude:a", claude, 1000),
                                     makeConversation("claude:b", claude, 1000.001)}));
    AnalyticsFilters window;
    window.until = 1000;
    EXPECT_EQ(rows(breakdown(TolvaAnalyzeDimension::client, TolvaMetric::conversationCount, window)),
              (Rows{{"claude", 1}}));
}

TEST_F(AnalysesTests, TrendBucketsByLocalDayAndWeek) {
    ConversationRecord morning = makeConversation("claude:1", claude, kMarch10Morning);
    ConversationRecord evening = makeConversation("claude:2", claude, 1773185400);  // 19:30 local
    ConversationRecord night =
        makeConversation("claude:3", claude, 1773194400);  // 22:00 local, 02:00 UTC next day
    ConversationRecord sunday = makeConversation("claude:4", claude, 1773619200);  // Sunday 15th, 20:00 local
    ConversationRecord monday = makeConversation("claude:5", claude, 1773666000);  // Monday 16th, 09:00 local
    library.store(makeBatch(
        claude, {morning, evening, night, sunday, monday},
        {numberMessage(morning, 0, "output_tokens", 1.5), makeMessage(sunday, 0, "hi", 1773619200)}));

    EXPECT_EQ(series(TolvaMetric::conversationCount, TolvaTrendBucket::day),
              (Rows{{"2026-03-10T04:00:00.000Z", 3},
                    {"2026-03-15T04:00:00.000Z", 1},
                    {"2026-03-16T04:00:00.000Z", 1}}));
    EXPECT_EQ(series(TolvaMetric::conversationCount, TolvaTrendBucket::week),
              (Rows{{"2026-03-08T05:00:00.000Z", 3}, {"2026-03-15T04:00:00.000Z", 2}}));
    {
        ScopedLocale british("en_GB");  // weeks start on Monday
        EXPECT_EQ(series(TolvaMetric::conversationCount, TolvaTrendBucket::week),
                  (Rows{{"2026-03-09T04:00:00.000Z", 4}, {"2026-03-16T04:00:00.000Z", 1}}));
    }
    EXPECT_EQ(series(TolvaMetric::outputTokens, TolvaTrendBucket::day),
              (Rows{{"2026-03-10T04:00:00.000Z", 1.5}}));
    AnalyticsFilters window;
    window.since = 1773600000;
    EXPECT_EQ(series(TolvaMetric::messageCount, TolvaTrendBucket::day, window),
              (Rows{{"2026-03-15T04:00:00.000Z", 1}}));
    EXPECT_EQ(LibraryAnalyses::bucketKey(kMarch10Morning, TolvaTrendBucket::day), "2026-03-10T04:00:00.000Z");
}

TEST_F(AnalysesTests, CooccurrencePairsValuesOfOneConversation) {
    ConversationRecord abc = makeConversation("claude:abc", claude);
    ConversationRecord gitNpm = makeConversation("claude:gn", claude);
    ConversationRecord gitMake = makeConversation("claude:gm", claude);
    ConversationRecord single = makeConversation("claude:single", claude);
    library.store(makeBatch(
        claude, {abc, gitNpm, gitMake, single},
        {toolMessage(abc, 0, "a"), toolMessage(abc, 1, "b"), toolMessage(abc, 2, "c"),
         toolMessage(gitNpm, 0, "git"), toolMessage(gitNpm, 1, "npm"), toolMessage(gitMake, 0, "Git"),
         toolMessage(gitMake, 1, "make"), toolMessage(single, 0, "a"), toolMessage(single, 1, "a")}));

    AnalyticsFilters window;
    window.until = 1;  // co-occurrence has no window
    TolvaQueryResult result =
        library.service().analyzeCooccurrence(TolvaAnalyzeDimension::tool, window, 100, 0);
    EXPECT_TRUE(result.warnings.empty());
    std::vector<std::string> pairs;
    for (const JSONValue& row : array(result.data, "breakdown")) {
        pairs.push_back(text(row, "lhs") + "+" + text(row, "rhs") + "=" +
                        numbers::shortestText(number(row, "value")));
    }
    EXPECT_THAT(pairs, ElementsAre("a+b=1", "a+c=1", "b+c=1", "Git+make=1", "git+npm=1"));
    EXPECT_EQ(number(member(result.data, "summary"), "pair_count"), 5);
    EXPECT_THAT(strings(member(array(result.data, "breakdown")[0], "sample_ids")), ElementsAre("claude:abc"));

    TolvaQueryResult clients =
        library.service().analyzeCooccurrence(TolvaAnalyzeDimension::client, {}, 100, 0);
    EXPECT_TRUE(array(clients.data, "breakdown").empty());
    EXPECT_THAT(clients.warnings, ElementsAre(LibraryAnalyses::kClientCooccurrenceWarning));
    TolvaQueryResult projects =
        library.service().analyzeCooccurrence(TolvaAnalyzeDimension::project, {}, 100, 0);
    EXPECT_EQ(projects.data, JSONValue(JSONValue::Object{
                                 {"summary", JSONValue::Object{{"entity", "project"}, {"pair_count", 0}}},
                                 {"breakdown", JSONValue::Array{}},
                                 {"next_cursor", nullptr}}));
    EXPECT_THAT(projects.warnings, ElementsAre(LibraryAnalyses::kProjectCooccurrenceWarning));
}

TEST_F(AnalysesTests, SpeedFromLatencyFactsOrMessageTiming) {
    constexpr Date t = 1773151200;  // 14:00:00 UTC
    ConversationRecord measured = makeConversation("claude:measured", claude, 1000);
    ConversationRecord timed = makeConversation("claude:timed", claude, 1000);
    ConversationRecord odd = makeConversation("claude:odd", claude, 1000);
    library.store(makeBatch(
        claude, {measured, timed, odd},
        {modelMessage(measured, 0, "gpt-x"), numberMessage(measured, 1, "latency_ms", 1000),
         numberMessage(measured, 2, "output_tokens", 500), modelMessage(timed, 0, "gpt-x"),
         makeMessage(timed, 1, "q", t), makeMessage(timed, 2, "a", t + 2, ConversationRole::assistant),
         makeMessage(timed, 3, "q", t + 300),
         makeMessage(timed, 4, "a", t + 303, ConversationRole::assistant),
         makeMessage(timed, 5, "tool", t + 304, ConversationRole::tool),
         makeMessage(timed, 6, "a", t + 310, ConversationRole::assistant),
         // Gaps of zero, of exactly ten minutes and negative ones are dropped.
         modelMessage(odd, 0, "o1"), makeMessage(odd, 1, "q", t),
         makeMessage(odd, 2, "a", t, ConversationRole::assistant), makeMessage(odd, 3, "q", t),
         makeMessage(odd, 4, "a", t + 600, ConversationRole::assistant), makeMessage(odd, 5, "q", t),
         makeMessage(odd, 6, "a", t - 1, ConversationRole::assistant)}));

    TolvaQueryResult result = library.service().analyzeSpeed(TolvaAnalyzeDimension::model, {}, 100, 0);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(array(result.data, "speed"),
              (JSONValue::Array{JSONValue::Object{{"name", "gpt-x"},
                                                  {"conversation_count", 2},
                                                  {"total_output_tokens", 500},
                                                  {"total_latency_ms", 3500},
                                                  {"avg_latency_ms", 1750},
                                                  {"median_latency_ms", 1750},
                                                  {"output_tokens_per_second", 142.86}}}));
    EXPECT_EQ(member(result.data, "summary"),
              JSONValue(JSONValue::Object{{"dimension", "model"}, {"group_count", 1}}));

    // Outside the window the facts do not count: the measured conversation falls back to its
    // messages, which give no gap, and its output tokens count as 0.
    AnalyticsFilters window;
    window.since = 2000;
    result = library.service().analyzeSpeed(TolvaAnalyzeDimension::model, window, 100, 0);
    EXPECT_EQ(number(array(result.data, "speed")[0], "conversation_count"), 1);
    EXPECT_EQ(number(array(result.data, "speed")[0], "total_output_tokens"), 0);

    AnalyticsFilters onlyOdd;
    onlyOdd.conversationIDs = {"claude:odd"};
    result = library.service().analyzeSpeed(TolvaAnalyzeDimension::model, onlyOdd, 100, 0);
    EXPECT_TRUE(array(result.data, "speed").empty());
    EXPECT_THAT(result.warnings, ElementsAre(LibraryAnalyses::kNoLatencyWarning));
}

TEST_F(AnalysesTests, SpeedRoundsAndTakesTheMedian) {
    std::vector<ConversationRecord> conversations;
    std::vector<MessageRecord> messages;
    for (double latency : {100.0, 200.0, 700.0}) {
        ConversationRecord conversation =
            makeConversation("claude:" + numbers::shortestText(latency), claude);
        conversations.push_back(conversation);
        messages.push_back(numberMessage(conversation, 0, "latency_ms", latency));
        messages.push_back(numberMessage(conversation, 1, "output_tokens", 1));
    }
    library.store(makeBatch(claude, conversations, messages));
    library.store(makeBatch(codex, {makeConversation("codex:1", codex)}));  // no latency at all
    JSONValue row =
        array(library.service().analyzeSpeed(TolvaAnalyzeDimension::client, {}, 100, 0).data, "speed")[0];
    EXPECT_EQ(number(row, "avg_latency_ms"), 333.33);
    EXPECT_EQ(number(row, "median_latency_ms"), 200);
    EXPECT_EQ(number(row, "output_tokens_per_second"), 3);
}

}  // namespace
}  // namespace tolva::testing
