#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AppCore/CompactRelativeTimeFormatter.h"

namespace tolva {
namespace {

constexpr double kDay = 86400;

TEST(CompactRelativeTimeFormatterTests, AgesReadInTheLargestFittingUnit) {
    const std::pair<double, const char*> cases[] = {
        {0, "now"},
        {59.9, "now"},
        {-0.5, "now"},
        {-3600, "now"},  // a date in the future
        {60, "1m"},
        {119, "1m"},
        {3599, "59m"},
        {3600, "1h"},
        {86399, "23h"},
        {kDay, "1d"},
        {604799, "6d"},
        {7 * kDay, "1w"},
        {29 * kDay + 23 * 3600, "4w"},
        {30 * kDay, "1mo"},
        {364 * kDay, "12mo"},
        {365 * kDay, "1y"},
        {730 * kDay, "2y"},
        {9.2e18, "291730086250y"},
    };
    const Date now = 1700000000;
    for (const auto& [age, expected] : cases) {
        EXPECT_EQ(CompactRelativeTimeFormatter::string(now - age, now), expected) << "age " << age;
    }
}

TEST(CompactRelativeTimeFormatterTests, AgesWithoutAWholeSecondValueReadNow) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<Date, Date> cases[] = {
        {nan, 0}, {0, nan}, {-inf, 0}, {inf, 0}, {0, inf}, {-1e300, 1e300}, {0, 9.3e18}, {0, -9.3e18},
    };
    for (const auto& [since, relativeTo] : cases) {
        EXPECT_EQ(CompactRelativeTimeFormatter::string(since, relativeTo), "now")
            << since << " " << relativeTo;
    }
}

}  // namespace
}  // namespace tolva
