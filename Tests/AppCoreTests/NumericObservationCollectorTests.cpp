/*
 * Covers NumericObservationCollector, which scans a message's raw JSON and any JSON embedded in
 * its text for usage numbers. It classifies each key into a metric type and keeps the largest
 * accepted value per type. observe builds a one-message conversation, runs one collector over the
 * first message and its embedded documents, and reads back the per-type maxima and the derived
 * token total. The tests pin key classification, text and boolean parsing, nested search, and the
 * range rules that drop non-finite, negative and over-cap numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnalyticsTestRecords.h"
#include "AppCore/NumericObservationCollector.h"

namespace tolva {
namespace {

using testing::ConversationFixture;
using Type = AnalyticsFactType;

// Each field is empty when no accepted value of that type was seen.
struct Observed {
    std::optional<double> input, output, total, cost, latency;
};

// Reads only the first message's raw JSON together with the parsed embedded documents, using a
// fresh collector on each call.
Observed observe(const std::string& json) {
    ConversationFixture fixture;
    fixture.addJSON(json);
    return testing::collectFrom(fixture, [&](const FactExtraction::ParsedConversation& parsed) {
        NumericObservationCollector collector;
        collector.collect(*parsed.messages()[0].raw, parsed.embedded());
        return Observed{collector.maxValue(Type::inputTokens), collector.maxValue(Type::outputTokens),
                        collector.derivedTotalTokens(), collector.maxValue(Type::costUSD),
                        collector.maxValue(Type::latencyMS)};
    });
}

struct KeyCase {
    std::string key;
    std::optional<AnalyticsFactType> type;
};

class MetricKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Keys are classified after normalising, and units matter: bare cost, duration and tokens are not
// metrics, and prompttokencount and candidatestokencount are not recognised.
TEST_P(MetricKeyTest, ClassifiesNormalisedKeys) {
    EXPECT_EQ(NumericObservationCollector::metricType(GetParam().key), GetParam().type) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MetricKeyTest,
    ::testing::Values(
        KeyCase{"prompt_tokens", Type::inputTokens}, KeyCase{"input_token_count", Type::inputTokens},
        KeyCase{"completion_tokens", Type::outputTokens}, KeyCase{"output_token_count", Type::outputTokens},
        KeyCase{"total_token_count", Type::totalTokens}, KeyCase{"total_cost_usd", Type::costUSD},
        KeyCase{"elapsed_ms", Type::latencyMS}, KeyCase{"cache_read_input_tokens", Type::inputTokens},
        KeyCase{"inputtokens", Type::inputTokens}, KeyCase{"totaltokencount", Type::totalTokens},
        KeyCase{"costusd", Type::costUSD}, KeyCase{"durationms", Type::latencyMS},
        KeyCase{"prompttokencount", {}}, KeyCase{"candidatestokencount", {}}, KeyCase{"cost", {}},
        KeyCase{"duration", {}}, KeyCase{"tokens", {}}));

// Candidates of one type are maxed, not summed. cache_read_input_tokens counts as input, so input
// is 5000 rather than 5010, and the derived total is 5000 + 20 = 5020.
TEST(NumericObservationsTest, ReportsTheLargestCandidates) {
    const Observed usage =
        observe(R"({"usage":{"input_tokens":10,"cache_read_input_tokens":5000,"output_tokens":20}})");
    EXPECT_EQ(usage.input, 5000);
    EXPECT_EQ(usage.output, 20);
    EXPECT_EQ(usage.total, 5020);
    EXPECT_FALSE(usage.cost);

    // Maxima are taken separately across objects, so input 70 and output 50 come from different
    // entries and the total is 120.
    const Observed perMessage =
        observe(R"([{"input_tokens":70,"output_tokens":5},{"input_tokens":3,"output_tokens":50}])");
    EXPECT_EQ(perMessage.input, 70);
    EXPECT_EQ(perMessage.output, 50);
    EXPECT_EQ(perMessage.total, 120);
}

// The derived total is the larger of the reported total and input plus output. A reported 100
// loses to 70 + 50 = 120, a reported 200 wins, and with input alone and no reported total there is
// no total.
TEST(NumericObservationsTest, DerivesTheTotal) {
    EXPECT_EQ(observe(R"({"total_tokens":100,"input_tokens":70,"output_tokens":50})").total, 120);
    EXPECT_EQ(observe(R"({"total_tokens":200,"input_tokens":70,"output_tokens":50})").total, 200);
    const Observed inputOnly = observe(R"({"input_tokens":70})");
    EXPECT_EQ(inputOnly.input, 70);
    EXPECT_FALSE(inputOnly.total);
    EXPECT_EQ(observe(R"({"totalTokenCount":9})").total, 9);
}

// Blanks, case and dashes in keys are normalised and numeric text is trimmed, but text with
// trailing words, such as 42 tokens, is not a number. Unit-less cost and duration are ignored, so
// cost is 0.42 and latency is 1500.
TEST(NumericObservationsTest, NormalisesKeysAndReadsNumbersInText) {
    const Observed observed = observe(
        R"({" Input-Tokens ":" 42 ","costUSD":0.42,"cost":7,"durationMs":1500,"duration":1.5,"output_tokens":"42 tokens"})");
    EXPECT_EQ(observed.input, 42);
    EXPECT_EQ(observed.cost, 0.42);
    EXPECT_EQ(observed.latency, 1500);
    EXPECT_FALSE(observed.output);
}

// Booleans count as 1 and 0, so a false latency is a present zero, not an absent figure.
TEST(NumericObservationsTest, TakesBooleansAsOneAndZero) {
    EXPECT_EQ(observe(R"({"total_tokens":true})").total, 1);
    EXPECT_EQ(observe(R"({"latency_ms":false})").latency, 0);
}

TEST(NumericObservationsTest, SearchesNestedValuesAndJsonHeldInText) {
    // Nested values are searched: the inner input_tokens gives 12, while cached_tokens is not an
    // input key.
    EXPECT_EQ(observe(R"({"input_tokens":{"details":{"cached_tokens":3,"input_tokens":12}}})").input, 12);
    // Text holding a JSON document is parsed and searched like a nested value.
    EXPECT_EQ(observe(R"({"payload":"{\"usage\":{\"output_tokens\":33}}"})").output, 33);
}

TEST(NumericObservationsTest, NonFiniteTextIsNoNumber) {
    // Texts the number conversion reads as not-a-number or infinity must not reach the facts.
    for (const char* text : {"NaN", "nan", "inf", "-Infinity", "1e999"}) {
        const Observed observed = observe(std::string(R"({"input_tokens":")") + text + R"(","cost_usd":")" +
                                          text + R"(","output_tokens":5})");
        EXPECT_FALSE(observed.input) << text;
        EXPECT_FALSE(observed.cost) << text;
        EXPECT_EQ(observed.output, 5) << text;
    }
    // extractDouble trims whitespace and reads exponents; empty text, arrays and null give no
    // number.
    EXPECT_EQ(NumericObservationCollector::extractDouble(Json("  -2.5e3\n")), -2500);
    EXPECT_FALSE(NumericObservationCollector::extractDouble(Json("")));
    EXPECT_FALSE(NumericObservationCollector::extractDouble(Json::array({1})));
    EXPECT_FALSE(NumericObservationCollector::extractDouble(Json(nullptr)));
}

// Numbers from other tools are untrusted: one past the cap, a negative one or one whose total would
// overflow gives no figure, so no later sum or trend meets an infinite or negative value.
TEST(NumericObservationsTest, OutOfRangeNumbersAreNoFigure) {
    // 1e308 is above the cap, so each figure is dropped and no total is derived from them.
    const Observed huge =
        observe(R"({"usage":{"input_tokens":1e308,"output_tokens":1e308,"total_tokens":1e308}})");
    EXPECT_FALSE(huge.input);
    EXPECT_FALSE(huge.output);
    EXPECT_FALSE(huge.total);

    const Observed negative =
        observe(R"({"input_tokens":-5,"output_tokens":"-7","cost_usd":-0.5,"latency_ms":-1})");
    EXPECT_FALSE(negative.input);
    EXPECT_FALSE(negative.output);
    EXPECT_FALSE(negative.cost);
    EXPECT_FALSE(negative.latency);

    // The cap itself is a figure, and a larger candidate does not hide a smaller one in range.
    const Observed atCap = observe(R"([{"input_tokens":1e15,"output_tokens":1e15},{"input_tokens":2e15}])");
    // 2e15 is dropped and 1e15 is kept as input, yet the derived total of 1e15 + 1e15 = 2e15 is
    // reported even though it exceeds the per-value cap.
    EXPECT_EQ(atCap.input, 1e15);
    EXPECT_EQ(atCap.total, 2e15);
    // The next double above 1e15 is rejected and zero is accepted, bounding single values to the
    // range 0 through 1e15.
    EXPECT_FALSE(NumericObservationCollector::acceptedValue(std::nextafter(1e15, 2e15)));
    EXPECT_EQ(NumericObservationCollector::acceptedValue(0.0), 0.0);
}

}  // namespace
}  // namespace tolva
