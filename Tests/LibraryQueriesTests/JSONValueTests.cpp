#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JSONValuePrinter.h"
#include "LibraryQueries/JSONValue.h"
#include "LibraryQueries/TolvaDateCoding.h"
#include "LibraryQueries/TolvaVocabulary.h"

namespace tolva {
namespace {

std::string compact(const JSONValue& value) { return JSONRendering::render(value, false); }

TEST(JSONValueTests, NumbersFollowTheIntegerRule) {
    struct Case {
        double number;
        const char* text;
    };
    const Case cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-7.0, "-7"},
        {1e20, "1e+20"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {9223372036854775808.0, "9.223372036854776e+18"},
        {333.33, "333.33"},
        {1e-7, "1e-07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compact(JSONValue::Array{c.number}), std::string("[") + c.text + "]") << c.number;
    }
}

TEST(JSONValueTests, FloatTextReadsBackAsTheSameDouble) {
    for (double number : {0.1 + 0.2, 1.0 / 3.0, 123456789.123456789, -2.2250738585072014e-308}) {
        std::string text = compact(JSONValue::Array{number});
        EXPECT_EQ(std::stod(text.substr(1, text.size() - 2)), number) << text;
    }
}

TEST(JSONValueTests, ScalarsAndEscaping) {
    JSONValue::Array values{true, false, nullptr, "a/b", "quote\" back\\ tab\t nl\n", "ünïcødé ✓"};
    EXPECT_EQ(compact(values), R"([true,false,null,"a\/b","quote\" back\\ tab\t nl\n","ünïcødé ✓"])");
    EXPECT_EQ(compact(JSONValue::Array{std::string("\x01", 1)}), R"(["\u0001"])");
}

TEST(JSONValueTests, KeysAreSortedAtEveryDepth) {
    JSONValue::Object inner{{"zeta", 1}, {"alpha", 2}};
    JSONValue::Object outer{{"warnings", JSONValue::Array{}}, {"data", inner}, {"ok", true}};
    EXPECT_EQ(compact(outer), R"({"data":{"alpha":2,"zeta":1},"ok":true,"warnings":[]})");
}

TEST(JSONValueTests, PrettyForm) {
    JSONValue::Object value{
        {"ok", true},
        {"items", JSONValue::Array{1, JSONValue::Object{{"b", nullptr}, {"a", "x"}}, JSONValue::Array{}}},
        {"empty", JSONValue::Object{}},
    };
    EXPECT_EQ(JSONRendering::render(value, true),
              "{\n"
              "  \"empty\" : {},\n"
              "  \"items\" : [\n"
              "    1,\n"
              "    {\n"
              "      \"a\" : \"x\",\n"
              "      \"b\" : null\n"
              "    },\n"
              "    []\n"
              "  ],\n"
              "  \"ok\" : true\n"
              "}");
}

TEST(JSONValueTests, ValuesWithoutJSONTextFailToRender) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double infinity = std::numeric_limits<double>::infinity();
    EXPECT_THROW(JSONRendering::render(JSONValue::Object{{"a", JSONValue::Array{nan}}}, true),
                 JSONRenderingError);
    EXPECT_THROW(JSONRendering::render(JSONValue::Object{{"a", -infinity}}, false), JSONRenderingError);
    EXPECT_THROW(JSONRendering::render(JSONValue("text"), true), JSONRenderingError);
    EXPECT_THROW(JSONRendering::render(JSONValue(), true), JSONRenderingError);
    EXPECT_THROW(JSONRendering::render(JSONValue(1), true), JSONRenderingError);
}

TEST(JSONValueTests, OptionalConstructors) {
    EXPECT_TRUE(JSONValue::from(std::nullopt).isNull());
    EXPECT_EQ(JSONValue::from(std::string()), JSONValue(""));
    EXPECT_TRUE(JSONValue::fromDate(std::nullopt).isNull());
    EXPECT_EQ(JSONValue::fromDate(0.0), JSONValue("1970-01-01T00:00:00.000Z"));
}

TEST(JSONValueTests, EqualityAndHashing) {
    JSONValue first = JSONValue::Object{{"a", 1}, {"b", "x"}};
    JSONValue::Object reversed;
    reversed["b"] = "x";
    reversed["a"] = 1;
    EXPECT_EQ(first, JSONValue(reversed));
    EXPECT_EQ(first.hash(), JSONValue(reversed).hash());

    JSONValue nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());

    JSONValue composed("caf\u00e9"), decomposed("cafe\u0301");
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());

    EXPECT_FALSE(JSONValue(1) == JSONValue(true));
    EXPECT_FALSE(JSONValue("1") == JSONValue(1));
    EXPECT_FALSE(JSONValue(JSONValue::Array{1, 2}) == JSONValue(JSONValue::Array{2, 1}));
    EXPECT_FALSE(JSONValue(JSONValue::Object{{"a", 1}}) == JSONValue(JSONValue::Object{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(JSONValue(), JSONValue(nullptr));
}

TEST(JSONValueTests, CopiesAreIndependent) {
    JSONValue original = JSONValue::Object{{"list", JSONValue::Array{1}}};
    JSONValue copy = original;
    copy.objectValue()->at("list") = JSONValue::Array{1, 2};
    EXPECT_EQ(original.member("list")->arrayValue()->size(), 1u);
    EXPECT_EQ(copy.member("list")->arrayValue()->size(), 2u);
    EXPECT_EQ(original.member("missing"), nullptr);
    EXPECT_EQ(JSONValue(3).member("list"), nullptr);
}

TEST(TolvaDateCodingTests, WritesUTCWithMilliseconds) {
    EXPECT_EQ(TolvaDateCoding::string(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(TolvaDateCoding::string(1741944413.5899), "2025-03-14T09:26:53.589Z");
    EXPECT_EQ(TolvaDateCoding::string(kDistantPast), "0001-01-01T00:00:00.000Z");
}

// A library may hold dates from before dates were bounded on import: each still writes as a date
// of four-digit year that reads back.
TEST(TolvaDateCodingTests, WritesEveryDateAsAValidDate) {
    struct Case {
        Date date;
        const char* text;
    };
    const Case cases[] = {
        {1.839e14, "9999-12-31T23:59:59.999Z"},  // 1e18 taken as milliseconds once wrote 5828963-…
        {1e300, "9999-12-31T23:59:59.999Z"},
        {253402300799.999, "9999-12-31T23:59:59.999Z"},
        {253402300800, "9999-12-31T23:59:59.999Z"},
        {kDistantPast - 1, "0001-01-01T00:00:00.000Z"},
        {-1e300, "0001-01-01T00:00:00.000Z"},
        {std::numeric_limits<double>::quiet_NaN(), "0001-01-01T00:00:00.000Z"},
        {-std::numeric_limits<double>::infinity(), "0001-01-01T00:00:00.000Z"},
        {std::numeric_limits<double>::infinity(), "9999-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TolvaDateCoding::string(c.date), c.text) << c.date;
        EXPECT_TRUE(TolvaDateCoding::date(TolvaDateCoding::string(c.date))) << c.date;
    }
}

TEST(TolvaDateCodingTests, ReadsOnlyTheInternetFormWithFraction) {
    EXPECT_EQ(TolvaDateCoding::date("1970-01-01T01:00:00.000+01:00"), std::optional<Date>(0));
    EXPECT_EQ(TolvaDateCoding::date("2025-03-14T09:26:53.589Z"), std::optional<Date>(1741944413.589));
    EXPECT_EQ(TolvaDateCoding::date("2025-01-01"), std::nullopt);
    EXPECT_EQ(TolvaDateCoding::date("2025-01-01T00:00:00Z"), std::nullopt);
    EXPECT_EQ(TolvaDateCoding::date("1e400"), std::nullopt);
}

TEST(TolvaVocabularyTests, RawTextsParseExactly) {
    EXPECT_EQ(enumFromRaw<TolvaOutputFormat>("json"), TolvaOutputFormat::json);
    EXPECT_EQ(enumFromRaw<TolvaOutputFormat>("JSON"), std::nullopt);
    EXPECT_EQ(rawValue(TolvaMetric::costUSD), "cost_usd");
    EXPECT_EQ(enumFromRaw<TolvaMetric>("latency_ms"), TolvaMetric::latencyMS);
    EXPECT_EQ(enumFromRaw<TolvaListEntity>("messages"), TolvaListEntity::messages);
}

}  // namespace
}  // namespace tolva
