// The deep analysis: the quality section built from verdicts, and its merge into the shown report
// and the cache.
#include <gtest/gtest.h>

#include "AppUI/Dashboard/DeepQualitySummary.h"
#include "AppUITests/AppModelFixture.h"

namespace tolva {
namespace {

ConversationAnalysis verdict(std::string id, std::int64_t frustration, std::int64_t error) {
    ConversationAnalysis analysis;
    analysis.conversationID = std::move(id);
    analysis.frustrationScore = frustration;
    analysis.errorScore = error;
    analysis.issueCategory = "tooling";
    analysis.summary = "summary of " + analysis.conversationID;
    return analysis;
}

AnalyticsFact fact(std::string conversationID, AnalyticsFactType type, std::string name) {
    AnalyticsFact f;
    f.conversationID = std::move(conversationID);
    f.factType = type;
    f.name = std::move(name);
    return f;
}

std::vector<std::string> scoreIDs(const std::vector<ConversationQualityScore>& scores) {
    std::vector<std::string> ids;
    for (const auto& score : scores) ids.push_back(score.conversationID);
    return ids;
}

TEST(DeepQualitySummaryTests, FlaggedScoresByTotalWithTheirUserMessageCounts) {
    DeepQualitySummary::RunConversations run;
    for (const char* id : {"a", "b", "c", "d"}) {
        ConversationRecord c;
        c.stableID = id;
        c.title = std::string("Title ") + id;
        c.sourceKind = SourceKind::codex;
        run.conversations.push_back(c);
    }
    run.conversations[0].projectPath = "/p";
    run.userMessageCounts = {{"a", 3}, {"b", 1}};
    DeepQualityAnalysis analysis;
    analysis.conversationAnalyses = {verdict("a", 4, 5), verdict("b", 6, 6), verdict("c", 3, 3),
                                     verdict("d", 0, 9), verdict("ghost", 1, 1)};
    analysis.recommendations = {
        QualityRecommendation{"r1", RecommendationType::addSkill, "t", "d", "a", {}, {}, 2}};

    const RetroQualitySummary summary = DeepQualitySummary::build(analysis, run);
    EXPECT_EQ(scoreIDs(summary.flaggedConversations), (std::vector<std::string>{"b", "a", "d"}));  // 12, 9, 9
    EXPECT_EQ(summary.flaggedConversations[1].userMessageCount, 3);
    EXPECT_EQ(summary.flaggedConversations[1].conversationTitle, "Title a");
    EXPECT_EQ(summary.flaggedConversations[1].topSignals, std::vector<std::string>{"summary of a"});
    EXPECT_EQ(summary.flaggedConversations[1].issueCategory, "tooling");
    EXPECT_DOUBLE_EQ(summary.overallFlagRate, 3.0 / 4);
    EXPECT_EQ(summary.recommendations, analysis.recommendations);
    EXPECT_TRUE(summary.isDeepAnalysis);

    // Every verdict counts in the source breakdown; the one for an unknown conversation as Claude
    // Code, untitled; a project breakdown only for scores with a project.
    ASSERT_EQ(summary.bySourceKind.size(), 2u);
    EXPECT_EQ(summary.bySourceKind[0].name, "codex");
    EXPECT_EQ(summary.bySourceKind[0].totalConversations, 4);
    EXPECT_EQ(summary.bySourceKind[0].flaggedConversations, 3);
    EXPECT_DOUBLE_EQ(summary.bySourceKind[0].averageScore, (9 + 12 + 6 + 9) / 4.0);
    EXPECT_EQ(summary.bySourceKind[1].name, "claude");
    EXPECT_EQ(summary.bySourceKind[1].flagRate, 0);
    ASSERT_EQ(summary.byProject.size(), 1u);
    EXPECT_EQ(summary.byProject[0].name, "/p");
}

TEST(DeepQualitySummaryTests, FactBreakdownsCountEachConversationOncePerName) {
    std::vector<ConversationQualityScore> scores(2);
    scores[0].conversationID = "a";
    scores[0].totalScore = 8;
    scores[1].conversationID = "b";
    scores[1].totalScore = 2;
    FactsByConversation facts;
    facts["a"] = {fact("a", AnalyticsFactType::model, "opus"), fact("a", AnalyticsFactType::model, "sonnet"),
                  fact("a", AnalyticsFactType::model, "opus"), fact("a", AnalyticsFactType::skill, "review")};
    facts["b"] = {fact("b", AnalyticsFactType::tool, "Bash")};
    const auto models =
        DeepQualitySummary::buildDeepBreakdownFromFacts(scores, {"a"}, facts, AnalyticsFactType::model);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].name, "opus");
    EXPECT_EQ(models[0].totalConversations, 1);
    EXPECT_EQ(models[0].flagRate, 1.0);
    const auto skills =
        DeepQualitySummary::buildDeepBreakdownFromFacts(scores, {"a"}, facts, AnalyticsFactType::skill);
    ASSERT_EQ(skills.size(), 1u);
    EXPECT_EQ(skills[0].averageScore, 8);
}

class AppModelDeepAnalysisTests : public testing::AppModelFixture {
protected:
    void SetUp() override {
        auto& db = *opener->database;
        // Within the report's range, which ends now.
        for (int i = 0; i < 10; ++i)
            db.conversations.push_back(conversation("c" + std::to_string(i), wallClock->now() - 1000 + i));
        for (const char* id : {"c1", "c2", "c3", "c4"}) {
            db.messagesByConversation[id] = {message(id, 0, "question"),
                                             message(id, 1, "answer", ConversationRole::assistant)};
        }
        // c1 names its model (a fact of its own beside its client's), and is hidden but shown.
        db.messagesByConversation["c1"][1].metadataJSON = R"({"model":"opus"})";
        db.conversations[1].isHidden = true;
        db.store();
        model->settingsStore().update([](AppSettingsSnapshot& s) { s.showHiddenConversations = true; });
        model->settings().setAnthropicAPIKey("sk-test");
        settle();
    }
    testing::TestLibrary& db() { return *opener->database; }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(AppModelDeepAnalysisTests, WithoutAKeyTheRunDoesNotStart) {
    model->settings().setAnthropicAPIKey("");
    settle();
    model->analysis().runDeepAnalysis();
    EXPECT_EQ(model->analysis().deepAnalysisError(),
              "No API key found. Enter your Anthropic API key to run deep analysis.");
    EXPECT_FALSE(model->analysis().isRunningDeepAnalysis());
    EXPECT_EQ(tasks->pendingCount(), 0u);

    analysis->fallbackKey = "from-the-environment";
    EXPECT_EQ(model->analysis().resolvedAnthropicAPIKey(), "from-the-environment");
    model->settings().setAnthropicAPIKey("   ");  // blanks are a key, used as they are
    settle();
    EXPECT_EQ(model->analysis().resolvedAnthropicAPIKey(), "   ");
}

// Of ten conversations four have messages: four are sent, and the flag rate counts all ten. The
// section replaces the shown report's and its cached copy's, which gets a fresh time.
TEST_F(AppModelDeepAnalysisTests, TheVerdictsReplaceTheReportsQualityAndItsCachedCopy) {
    model->analysis().prepareRetro();
    settle();
    const RetroSummaryCacheKey key = *model->analysis().currentRetroCacheKey();
    wallClock->set(wallClock->now() + 1000);
    analysis->result.conversationAnalyses = {verdict("c1", 5, 0), verdict("c2", 1, 1)};

    model->analysis().runDeepAnalysis();
    EXPECT_TRUE(model->analysis().isRunningDeepAnalysis());
    EXPECT_EQ(model->analysis().deepAnalysisProgress(), 0);
    settle();
    EXPECT_FALSE(model->analysis().isRunningDeepAnalysis());
    EXPECT_EQ(model->analysis().deepAnalysisProgress(), 1.0);
    ASSERT_EQ(analysis->inputs.size(), 1u);
    EXPECT_EQ(analysis->inputs[0].size(), 4u);
    EXPECT_EQ(analysis->keys[0], "sk-test");
    // Facts of every type, of a hidden conversation too.
    std::set<std::pair<AnalyticsFactType, std::string>> facts;
    for (const AnalyticsFact& fact : analysis->factInputs[0].at("c1"))
        facts.insert({fact.factType, fact.name});
    EXPECT_EQ(facts, (std::set<std::pair<AnalyticsFactType, std::string>>{
                         {AnalyticsFactType::client, "codex"}, {AnalyticsFactType::model, "opus"}}));

    ASSERT_TRUE(model->analysis().retroSummary() && model->analysis().retroSummary()->quality);
    const RetroQualitySummary& quality = *model->analysis().retroSummary()->quality;
    EXPECT_TRUE(quality.isDeepAnalysis);
    EXPECT_DOUBLE_EQ(quality.overallFlagRate, 1.0 / 10);
    EXPECT_EQ(quality.flaggedConversations[0].userMessageCount, 1);
    EXPECT_EQ(model->analysis().retroSummary()->conversationCount, 1);  // the rest of the report stays
    const RetroSummaryCacheEntry& cached = model->analysis().retroSummaryCache().at(key);
    EXPECT_EQ(cached.summary.quality->flaggedConversations.size(), 1u);
    EXPECT_EQ(cached.cachedAt, wallClock->now());
}

// The range changed while the analysis ran: the shown report keeps its section; the earlier
// range's cached report takes the new one.
TEST_F(AppModelDeepAnalysisTests, AReportChangedMeanwhileKeepsItsOwnSection) {
    model->analysis().prepareRetro();
    settle();
    const RetroSummaryCacheKey earlier = *model->analysis().currentRetroCacheKey();
    analysis->result.conversationAnalyses = {verdict("c1", 9, 9)};
    model->analysis().runDeepAnalysis();
    model->analysis().setRetroTimeRange(RetroTimeRange::allTime);
    settle();
    EXPECT_FALSE(model->analysis().retroSummary()->quality);
    EXPECT_TRUE(model->analysis().retroSummaryCache().at(earlier).summary.quality->isDeepAnalysis);
}

TEST_F(AppModelDeepAnalysisTests, WithoutAReportTheRunEndsWithoutMerging) {
    analysis->result.conversationAnalyses = {verdict("c1", 9, 9)};
    model->analysis().runDeepAnalysis();
    settle();
    EXPECT_FALSE(model->analysis().isRunningDeepAnalysis());
    EXPECT_FALSE(model->analysis().retroSummary());
    EXPECT_TRUE(model->analysis().retroSummaryCache().empty());
}

TEST_F(AppModelDeepAnalysisTests, AFailureKeepsTheReportAndSaysWhy) {
    model->analysis().prepareRetro();
    settle();
    analysis->error = "The messages API refused the key (HTTP 401).";
    model->analysis().runDeepAnalysis();
    settle();
    EXPECT_EQ(model->analysis().deepAnalysisError(), analysis->error);
    EXPECT_FALSE(model->analysis().isRunningDeepAnalysis());
    EXPECT_FALSE(model->analysis().retroSummary()->quality);

    analysis->error.clear();
    db().failRead(1);  // the messages, after the conversations
    model->analysis().runDeepAnalysis();
    EXPECT_FALSE(model->analysis().deepAnalysisError());  // cleared as the run began
    settle();
    EXPECT_EQ(model->analysis().deepAnalysisError(), "read failed");
    EXPECT_EQ(analysis->inputs.size(), 1u);
}

// The window closes while an analysis waits on the messages API: the model's own worker pool (no
// test's) stops the analysis, waits for it, and delivers nothing after.
TEST_F(AppModelDeepAnalysisTests, AModelClosedWhileTheAnalysisRunsStopsItAndWaitsForIt) {
    analysis->runsUntilStopped = true;
    AppModelServices own = services();
    own.tasks = nullptr;  // the model's worker threads
    auto closing = std::make_unique<AppModel>(nullptr, environment, own, defaults, 1800, std::nullopt);
    closing->analysis().runDeepAnalysis();
    ASSERT_TRUE(closing->analysis().isRunningDeepAnalysis());
    ASSERT_TRUE(testing::pollUntil([&] { return analysis->running.load(); }, [] {}));

    closing.reset();
    EXPECT_FALSE(analysis->running);    // stopped and waited for
    QCoreApplication::processEvents();  // its progress and result reach nothing
    EXPECT_EQ(analysis->inputs.size(), 1u);
}

}  // namespace
}  // namespace tolva
