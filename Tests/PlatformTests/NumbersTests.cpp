/*
 * Checks the numeric helpers in tolva::numbers. parseDouble and parseInt64 must accept only a
 * whole decimal text with no padding. The two int64 conversions must return nullopt rather than
 * cast any double the int64 range can't hold. shortestText must write fixed notation that
 * parseDouble reads back to the same value. The tests are table-driven, and each row's input is
 * streamed into the failure message so a failing case names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Numbers.h"

namespace tolva::numbers {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^63 written out: one past the int64 maximum, yet exactly representable as a double, so it is
// the first positive value both conversions must refuse.
constexpr double kTwoTo63 = 9223372036854775808.0;

// An exponent that overflows gives a signed infinity, and one that underflows gives zero, rather
// than a failure. A leading zero, a bare leading or trailing point and either exponent case are
// all accepted.
TEST(ParseDouble, ReadsWholeDecimalText) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"5", 5},          {"+5", 5},     {"-5", -5},           {"1.5", 1.5},
        {".5", 0.5},       {"5.", 5},     {"1e3", 1000},        {"1E-2", 0.01},
        {"-2.5e+2", -250}, {"007", 7},    {"1e400", kInf},      {"-1e400", -kInf},
        {"1e-400", 0},     {"inf", kInf}, {"-Infinity", -kInf}, {"+INF", kInf},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
    // NaN never equals itself, so these rows are checked with isnan instead of EXPECT_EQ.
    for (const char* text : {"nan", "NaN", "-nan"}) {
        const auto parsed = parseDouble(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_TRUE(std::isnan(*parsed)) << text;
    }
}

TEST(ParseDouble, RejectsAnythingButTheNumberItself) {
    // Whitespace at either end, a trailing newline included, is refused, as are hexadecimal, digit
    // separators, NaN payloads and partial words.
    for (const char* text : {"", " 5", "5 ", "1,5", "1.5.2", "+-5", "--5", "+", ".", "e5", "5e", "5e+",
                             "0x10", "1_000", "nan(1)", "infinit", "five", "5\n"}) {
        EXPECT_FALSE(parseDouble(text).has_value()) << '"' << text << '"';
    }
}

TEST(ParseInt64, ReadsSignedDecimalIntegersInRange) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0", 0},
        {"+5", 5},
        {"-5", -5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1,5", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"+-5", std::nullopt},
        {"-+5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"0x1F", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseInt64(text), expected) << '"' << text << '"';
}

// -2^63 is exactly the int64 minimum and is accepted, while +2^63 is refused. The double just
// below 2^63 is 2^63 - 1024, because doubles in [2^62, 2^63) lie 1024 apart, and both conversions
// keep it. truncatedInt64 drops the fraction toward zero, so -2.9 gives -2. exactInt64 gives a
// value only when there is no fraction, and -0.0 maps to 0 in both.
TEST(Conversions, NeverCastADoubleOutsideTheRange) {
    const struct {
        double value;
        std::optional<std::int64_t> truncated;
        std::optional<std::int64_t> exact;
    } cases[] = {
        {kNaN, std::nullopt, std::nullopt},
        {kInf, std::nullopt, std::nullopt},
        {-kInf, std::nullopt, std::nullopt},
        {kTwoTo63, std::nullopt, std::nullopt},
        {-kTwoTo63, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
        {1e300, std::nullopt, std::nullopt},
        {std::nextafter(kTwoTo63, 0.0), 9223372036854774784, 9223372036854774784},
        {12000.5, 12000, std::nullopt},
        {-2.9, -2, std::nullopt},
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {42.0, 42, 42},
    };
    for (const auto& [value, truncated, exact] : cases) {
        EXPECT_EQ(truncatedInt64(value), truncated) << value;
        EXPECT_EQ(exactInt64(value), exact) << value;
    }
}

// pointZero appends ".0" only when the text would otherwise read as an integer: 300 becomes
// "300.0", while 1.5 and inf are unchanged. 0.30000000000000004 keeps every digit because any
// shorter text reads back as a different double.
TEST(ShortestText, WritesFixedNotationThatReadsBack) {
    const struct {
        double value;
        bool pointZero;
        const char* expected;
    } cases[] = {
        {0.1, false, "0.1"},        {300, false, "300"},
        {300, true, "300.0"},       {1.5, true, "1.5"},
        {1e-7, false, "0.0000001"}, {1e9, false, "1000000000"},
        {-2.5, false, "-2.5"},      {0.30000000000000004, false, "0.30000000000000004"},
        {kNaN, false, "nan"},       {kInf, true, "inf"},
        {-kInf, false, "-inf"},
    };
    for (const auto& [value, pointZero, expected] : cases)
        EXPECT_EQ(shortestText(value, pointZero), expected);
}

// The largest finite double and the smallest subnormal need hundreds of digits in fixed notation.
// The text must still contain no exponent and must parse back to exactly the same value.
TEST(ShortestText, HandlesTheExtremeDoubles) {
    for (double value : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min()}) {
        const std::string text = shortestText(value);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        EXPECT_EQ(parseDouble(text), value) << text;
    }
}

}  // namespace
}  // namespace tolva::numbers
