/*
 * Checks ModelPricing's lookup of a per-token rate from a model name against its ordered pattern
 * table. Each RateCase names the table row expected to win, so the test compares the result both
 * with table() itself and with prices quoted per million tokens. Names that match no row must
 * yield no rate and a zero cost estimate.
 */
#include <gtest/gtest.h>

#include <string>

#include "AppCore/ModelPricing.h"

namespace tolva {
namespace {

// Prices are per million tokens; the stored rates are these values divided by one million.
struct RateCase {
    std::string modelName;
    int row;  // 1-based row of the table, 0 for none
    double inputPerMillion;
    double outputPerMillion;
};

class ModelRateTest : public ::testing::TestWithParam<RateCase> {};

// Compares against both the table row and the quoted prices, so either a reordered table or a
// changed price makes the test fail.
TEST_P(ModelRateTest, TakesTheFirstMatchingRow) {
    const RateCase& c = GetParam();
    const auto rate = ModelPricing::rate(c.modelName);
    if (c.row == 0) {
        EXPECT_FALSE(rate) << c.modelName;
        // With no rate, the estimate is 0 even for a million tokens each way.
        EXPECT_EQ(ModelPricing::estimateCost(c.modelName, 1e6, 1e6), 0) << c.modelName;
        return;
    }
    ASSERT_TRUE(rate) << c.modelName;
    const ModelPricing::Entry& entry = ModelPricing::table()[static_cast<std::size_t>(c.row - 1)];
    EXPECT_EQ(rate->inputPerToken, entry.rate.inputPerToken) << c.modelName << " row " << c.row;
    EXPECT_EQ(rate->outputPerToken, entry.rate.outputPerToken) << c.modelName << " row " << c.row;
    EXPECT_EQ(rate->inputPerToken, c.inputPerMillion / 1'000'000) << c.modelName;
    EXPECT_EQ(rate->outputPerToken, c.outputPerMillion / 1'000'000) << c.modelName;
}

// These examples show that matching is not exact. claude-opus-4-7 has no row of its own and falls
// to row 4, and both a leading blank and capitals still reach the gpt-4o row 31. Bare
// claude-sonnet-4 and the older claude-3 names match nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, ModelRateTest,
    ::testing::Values(
        RateCase{"claude-opus-4-6", 1, 5, 25}, RateCase{"claude-opus-4-1-20250805", 3, 15, 75},
        RateCase{"claude-opus-4-20250514", 4, 15, 75}, RateCase{"claude-sonnet-4-5-20250929", 6, 3, 15},
        RateCase{"claude-sonnet-4-20250514", 7, 3, 15}, RateCase{"claude-haiku-4-5-20251001", 8, 1, 5},
        RateCase{"GPT-4o", 31, 2.5, 10}, RateCase{"gpt-4o-mini-2024-07-18", 30, 0.15, 0.6},
        RateCase{"gpt-5-codex", 26, 1.25, 10}, RateCase{"gpt-5.1-codex-max", 25, 1.25, 10},
        RateCase{"gpt-5.1-codex-mini", 19, 0.25, 2}, RateCase{"codex-mini-latest", 40, 1.5, 6},
        RateCase{"o1-preview", 39, 15, 60}, RateCase{"o1-pro", 38, 150, 600},
        RateCase{"claude-opus-4-7", 4, 15, 75}, RateCase{"claude-haiku-4-0", 9, 0.8, 4},
        RateCase{"gemini-2.5-flash-lite", 42, 0.1, 0.4}, RateCase{"gemini-2.5-flash", 43, 0.3, 2.5},
        RateCase{"claude-3-5-sonnet-20241022", 0, 0, 0}, RateCase{"claude-3-opus-20240229", 0, 0, 0},
        RateCase{"claude-3-5-haiku-20241022", 0, 0, 0}, RateCase{"claude-sonnet-4", 0, 0, 0},
        RateCase{"anthropic/claude-sonnet-4.5", 0, 0, 0}, RateCase{"gpt-4-0613", 0, 0, 0},
        RateCase{"gpt-3.5-turbo", 0, 0, 0}, RateCase{"gemini-3-pro-preview", 0, 0, 0}, RateCase{"", 0, 0, 0},
        RateCase{" gpt-4o", 31, 2.5, 10}));

// The expected 8.000000000000001e-07 is what 0.8 divided by 1'000'000 gives in double arithmetic,
// so the table stores that quotient rather than a rounded literal; rows 9 and 13 share it.
TEST(ModelPricingTest, StoresTheQuotientsOfThePricesPerMillion) {
    const auto table = ModelPricing::table();
    ASSERT_EQ(table.size(), 46u);
    EXPECT_EQ(table[8].pattern, "haiku-4-");
    EXPECT_EQ(table[8].rate.inputPerToken, 8.000000000000001e-07);
    EXPECT_EQ(table[12].rate.inputPerToken, 8.000000000000001e-07);
    EXPECT_EQ(table[45].pattern, "gemini-1.5-flash");
}

// Looking up each row's own pattern must return that row's rate, so no earlier row may shadow a
// later pattern with a different rate.
TEST(ModelPricingTest, EveryRowIsReachable) {
    const auto table = ModelPricing::table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto rate = ModelPricing::rate(std::string(table[i].pattern));
        ASSERT_TRUE(rate) << table[i].pattern;
        EXPECT_EQ(rate->inputPerToken, table[i].rate.inputPerToken) << table[i].pattern;
        EXPECT_EQ(rate->outputPerToken, table[i].rate.outputPerToken) << table[i].pattern;
    }
}

TEST(ModelPricingTest, EstimatesCost) {
    // Worked: 1e6 input tokens at 5 per million plus 1e6 output tokens at 25 per million is 5 + 25
    // = 30, and 1,000 and 2,000 tokens give 0.005 + 0.05 = 0.055.
    EXPECT_EQ(ModelPricing::estimateCost("claude-opus-4-6", 1'000'000, 1'000'000), 30);
    EXPECT_EQ(ModelPricing::estimateCost("claude-opus-4-6", 1'000, 2'000), 0.055);
    // Token counts are not clamped, so a negative input gives a negative cost.
    EXPECT_EQ(ModelPricing::estimateCost("claude-opus-4-6", -1'000'000, 0.5), -5 + 0.5 * (25.0 / 1'000'000));
    EXPECT_EQ(ModelPricing::estimateCost("claude-3-5-sonnet-20241022", 1'000'000, 1'000'000), 0);
}

}  // namespace
}  // namespace tolva
