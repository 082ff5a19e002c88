/*
 * Checks the id and equality rules of the RetroSummary row types, that ConversationQualityScore
 * keeps totalScore as a stored value, and that RecommendationType reads and writes only its exact
 * raw text.
 */
#include <gtest/gtest.h>

#include "AppCore/RetroSummary.h"
#include "Platform/Error.h"

namespace tolva {
namespace {

// A facet id lower-cases the name, so "Bash" and "bash" share an id, but equality compares the
// name as written. Project ids keep case. A subscription id is the source kind's raw text. Model
// and quality ids are lower-cased, Greek capitals included.
TEST(RetroSummaryTest, RowIdentities) {
    const RetroFacetSummary upper{"Bash", 2}, lower{"bash", 2};
    EXPECT_EQ(upper.id(), "bash");
    EXPECT_EQ(upper.id(), lower.id());
    EXPECT_NE(upper, lower);

    EXPECT_NE((RetroProjectSummary{"/work/App", 1}).id(), (RetroProjectSummary{"/work/app", 1}).id());
    EXPECT_EQ((RetroSubscriptionSummary{SourceKind::rooCode, 3, {}}).id(), "rooCode");
    EXPECT_EQ((RetroModelUsageSummary{"Claude-Opus-4-6", 1, 0, 0, 0, 0}).id(), "claude-opus-4-6");
    EXPECT_EQ((QualityBreakdown{"ΑΣ Project", 0, 0, 0, 0}).id(), "ασ project");

    // These two timestamps are 40,000 apart, and they must give both unequal rows and different
    // ids.
    const RetroDailyActivity morning{1'700'000'000, 1, 2}, evening{1'700'040'000, 1, 2};
    EXPECT_NE(morning, evening);
    EXPECT_NE(morning.id(), evening.id());
}

// Changing frustrationScore after the copy leaves totalScore at 5, so any code that needs a new
// total must set it itself.
TEST(RetroSummaryTest, TotalScoreIsStoredNotDerived) {
    ConversationQualityScore score;
    score.frustrationScore = 3;
    score.errorScore = 2;
    score.totalScore = 5;
    ConversationQualityScore changed = score;
    changed.frustrationScore = 9;
    EXPECT_EQ(changed.totalScore, 5);
    EXPECT_NE(changed, score);
}

// Matching is exact. A different case or snake_case spelling is rejected, and a non-string JSON
// value throws DecodingError as well. Encoding writes the raw text back out.
TEST(RetroSummaryTest, RecommendationTypeByExactRawText) {
    EXPECT_EQ(enumFromRaw<RecommendationType>("editInstructions"), RecommendationType::editInstructions);
    EXPECT_FALSE(enumFromRaw<RecommendationType>("EditInstructions"));
    EXPECT_EQ(Json("removeSkill").get<RecommendationType>(), RecommendationType::removeSkill);
    EXPECT_THROW(Json("remove_skill").get<RecommendationType>(), DecodingError);
    EXPECT_THROW(Json(3).get<RecommendationType>(), DecodingError);
    EXPECT_EQ(Json(RecommendationType::rewritePrompt), Json("rewritePrompt"));
}

}  // namespace
}  // namespace tolva
