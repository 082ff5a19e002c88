/*
 * Tests the calendar helpers: ISO 8601 formatting and parsing of Date values in seconds since 1970
 * UTC, and local day, week and month starts, day addition and day text. Most checks run in the
 * default zone, whose offsets are -05:00 in winter and -04:00 in summer. A block holding a
 * ScopedLocale switches locale and zone until the block ends.
 */
#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Platform/Calendar.h"
#include "TestSupport/ScopedLocale.h"

namespace tolva::calendar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Parses a whole-second text. A bad text fails the test and yields NaN, which never compares
// equal, so the calling check fails too.
Date at(const char* text) {
    const auto date = parseISO8601(text, false);
    EXPECT_TRUE(date) << text;
    return date.value_or(kNaN);
}

// Milliseconds are cut toward the past, not rounded: 1.9999 gives .999, and -0.0005 gives
// 23:59:59.999 of the previous day. NaN and both infinities format like kDistantPast.
TEST(CalendarTests, FormatsUTCWithTruncatedMilliseconds) {
    struct Case {
        Date date;
        std::string text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1735787045.123, "2025-01-02T03:04:05.123Z"},
        {1735787045.1239, "2025-01-02T03:04:05.123Z"},
        {1.9999, "1970-01-01T00:00:01.999Z"},
        {-0.0005, "1969-12-31T23:59:59.999Z"},
        {951782400, "2000-02-29T00:00:00.000Z"},
        {kDistantPast, "0001-01-01T00:00:00.000Z"},
        {kDistantFuture, "4001-01-01T00:00:00.000Z"},
        {-12219292800, "1582-10-15T00:00:00.000Z"},           // first Gregorian day
        {-12219292800 - 0.0005, "1582-10-04T23:59:59.999Z"},  // last Julian day
        {253402300800, "10000-01-01T00:00:00.000Z"},
        {kNaN, "0001-01-01T00:00:00.000Z"},
        {kInfinity, "0001-01-01T00:00:00.000Z"},
        {-kInfinity, "0001-01-01T00:00:00.000Z"},
    };
    // Fixed notation shows the full fraction of a failing date.
    for (const auto& c : cases) EXPECT_EQ(formatISO8601(c.date), c.text) << std::fixed << c.date;
    // With the fraction off the seconds are still cut, so .999 stays at 05.
    EXPECT_EQ(formatISO8601(1735787045.999, false), "2025-01-02T03:04:05Z");
}

// Values far past any calendar year give the same text as the bound 1.838821689216e14 on either
// side, and even the largest double yields a complete string ending in Z.
TEST(CalendarTests, FormattingIsTotalForHugeDates) {
    EXPECT_EQ(formatISO8601(1e300), formatISO8601(1.838821689216e14));
    EXPECT_EQ(formatISO8601(-1e300), formatISO8601(-1.838821689216e14));
    EXPECT_EQ(formatISO8601(std::numeric_limits<double>::max()).back(), 'Z');
}

// The hand-written calendar arithmetic agrees with ICU's Gregorian calendar (Julian before
// 1582-10-15) across two thousand years on either side of the cut-over.
TEST(CalendarTests, FormattingAgreesWithICUGregorianCalendar) {
    // A root-locale formatter with a GMT GregorianCalendar supplies the expected text.
    // adoptCalendar takes ownership of the new calendar.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"), icu::Locale::getRoot(),
                                 status);
    format.adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::createTimeZone("GMT"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> dates(-1.0e11, 1.0e11);
    for (int i = 0; i < 5000; ++i) {
        // Flooring to whole milliseconds lets the cut in formatISO8601 and ICU's SSS field agree
        // on the fraction. ICU takes milliseconds, hence date * 1000 below. The fixed seed repeats
        // the same 5000 dates each run.
        const Date date = std::floor(dates(random) * 1000) / 1000;
        icu::UnicodeString expected;
        format.format(date * 1000, expected);
        std::string utf8;
        expected.toUTF8String(utf8);
        ASSERT_EQ(formatISO8601(date), utf8) << std::fixed << date;
    }
}

// Offsets are subtracted to reach UTC: 05:04:05+02:00 and 22:04:05-05:00 of the day before both
// land on 03:04:05Z. Longer fractions are cut, so .123999 parses as .123.
TEST(CalendarTests, ParsesInternetDateTimes) {
    struct Case {
        const char* text;
        bool fractional;
        Date date;
    } cases[] = {
        {"2025-01-02T03:04:05Z", false, 1735787045},
        {"2025-01-02T05:04:05+02:00", false, 1735787045},
        {"2025-01-01T22:04:05-05:00", false, 1735787045},
        {"2025-01-02T03:04:05.123Z", true, 1735787045.123},
        {"2025-01-02T03:04:05.1Z", true, 1735787045.1},
        {"2025-01-02T03:04:05.123999Z", true, 1735787045.123},
        {"2025-01-02T04:04:05.500+01:00", true, 1735787045.5},
        {"2024-02-29T00:00:00Z", false, 1709164800},
        {"1500-02-29T00:00:00Z", false, -14825894400},  // a Julian leap year
        {"0001-01-01T00:00:00.000Z", true, kDistantPast},
    };
    for (const auto& c : cases) {
        const auto date = parseISO8601(c.text, c.fractional);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(*date, c.date) << c.text;
    }
}

// Each text must fail. A fraction must appear exactly when asked for, T and Z are case-sensitive,
// and offsets need a colon and hours below 24. Days must exist in their calendar, so 1900-02-29,
// which is not a Gregorian leap day, and year 0 are refused.
TEST(CalendarTests, RejectsAnythingButTheExactForm) {
    struct Case {
        const char* text;
        bool fractional;
    } cases[] = {
        {"2025-01-02T03:04:05.123Z", false},  // a fraction the caller did not ask for
        {"2025-01-02T03:04:05Z", true},       // a missing fraction
        {"2025-01-02T03:04:05.Z", true},
        {"2025-01-02 03:04:05Z", false},
        {"2025-01-02t03:04:05Z", false},
        {"2025-01-02T03:04:05z", false},
        {"2025-01-02T03:04:05", false},
        {"2025-01-02T03:04:05+0200", false},
        {"2025-01-02T03:04:05+02", false},
        {"2025-01-02T03:04:05Zjunk", false},
        {" 2025-01-02T03:04:05Z", false},
        {"2025-1-02T03:04:05Z", false},
        {"2025-02-30T00:00:00Z", false},
        {"2023-02-29T00:00:00Z", false},
        {"1900-02-29T00:00:00Z", false},
        {"1582-10-10T00:00:00Z", false},  // dropped in the switch to the Gregorian calendar
        {"2025-13-01T00:00:00Z", false},
        {"2025-01-02T24:00:00Z", false},
        {"2025-01-02T03:60:00Z", false},
        {"2025-01-02T03:04:60Z", false},
        {"2025-01-02T03:04:05+24:00", false},
        {"0000-01-01T00:00:00Z", false},
        {"", false},
        {"2025-01-02", false},
    };
    for (const auto& c : cases) EXPECT_FALSE(parseISO8601(c.text, c.fractional)) << c.text;
}

TEST(CalendarTests, FormattedDatesParseBack) {
    // The values include the Gregorian cut-over, a Julian date with a half second and the last
    // millisecond of year 9999. Fractional parsing is on because the formatter writes
    // milliseconds.
    for (Date date : {0.0, 1735787045.123, kDistantPast, -12219292800.0, -14825894400.5, 253402300799.999}) {
        EXPECT_DOUBLE_EQ(parseISO8601(formatISO8601(date), true).value_or(kNaN), date);
    }
}

// 2025-01-08T03:00:00Z is 22:00 on January 7 at -05:00, so its day starts on the 7th. In Tokyo the
// same instant is already January 8.
TEST(CalendarTests, StartOfDayIsLocalMidnight) {
    EXPECT_EQ(startOfDay(at("2025-01-08T15:30:00-05:00")), at("2025-01-08T00:00:00-05:00"));
    EXPECT_EQ(startOfDay(at("2025-01-08T03:00:00Z")), at("2025-01-07T00:00:00-05:00"));
    // The day daylight saving time starts: midnight was still standard time.
    EXPECT_EQ(startOfDay(at("2025-03-09T12:00:00-04:00")), at("2025-03-09T00:00:00-05:00"));
    {
        tolva::testing::ScopedLocale tokyo("en_US", "Asia/Tokyo");
        EXPECT_EQ(startOfDay(at("2025-01-08T03:00:00Z")), at("2025-01-08T00:00:00+09:00"));
    }
    {
        // Clocks jumped from 00:00 to 01:00: the day starts at one o'clock.
        tolva::testing::ScopedLocale saoPaulo("pt_BR", "America/Sao_Paulo");
        EXPECT_EQ(startOfDay(at("2018-11-04T12:00:00-02:00")), at("2018-11-04T01:00:00-02:00"));
    }
    EXPECT_TRUE(std::isnan(startOfDay(kNaN)));
}

// en_US and C start weeks on Sunday, en_GB and de_DE on Monday. So a Sunday maps to itself in
// en_US but to the Monday six days earlier in en_GB.
TEST(CalendarTests, WeekStartFollowsTheLocale) {
    struct Case {
        const char* locale;
        const char* date;
        const char* weekStart;
    } cases[] = {
        {"en_US", "2025-01-08T15:00:00-05:00", "2025-01-05T00:00:00-05:00"},  // Wednesday → Sunday
        {"en_US", "2025-01-05T09:00:00-05:00", "2025-01-05T00:00:00-05:00"},  // Sunday itself
        {"en_GB", "2025-01-08T15:00:00-05:00", "2025-01-06T00:00:00-05:00"},  // → Monday
        {"en_GB", "2025-01-05T09:00:00-05:00", "2024-12-30T00:00:00-05:00"},  // Sunday → the Monday before
        {"de_DE", "2025-01-08T15:00:00-05:00", "2025-01-06T00:00:00-05:00"},
        {"C", "2025-01-08T15:00:00-05:00", "2025-01-05T00:00:00-05:00"},  // as en_US_POSIX
        // The week holding the start of daylight saving time began in standard time.
        {"en_US", "2025-03-12T12:00:00-04:00", "2025-03-09T00:00:00-05:00"},
    };
    for (const auto& c : cases) {
        // Only the locale is given, so the default zone stays for the -05:00 expectations.
        tolva::testing::ScopedLocale pin(c.locale);
        EXPECT_EQ(startOfWeek(at(c.date)), at(c.weekStart)) << c.locale << " " << c.date;
    }
}

TEST(CalendarTests, StartOfMonthIsLocalMidnightOfTheFirst) {
    EXPECT_EQ(startOfMonth(at("2025-03-20T12:00:00-04:00")), at("2025-03-01T00:00:00-05:00"));
    // Still February in New York.
    EXPECT_EQ(startOfMonth(at("2025-03-01T03:00:00Z")), at("2025-02-01T00:00:00-05:00"));
    EXPECT_EQ(startOfMonth(at("2025-01-01T00:00:00-05:00")), at("2025-01-01T00:00:00-05:00"));
    EXPECT_TRUE(std::isnan(startOfMonth(kNaN)));
}

// Only a bare YYYY-MM-DD with two-digit month and day is read. Spaces, a time part, the compact
// form, an impossible date and a day dropped at the Gregorian switch give no value.
TEST(CalendarTests, StartOfLocalDayReadsOnlyAWholeDayText) {
    EXPECT_EQ(startOfLocalDay("2025-02-28"), at("2025-02-28T00:00:00-05:00"));
    EXPECT_EQ(startOfLocalDay("2025-07-04"), at("2025-07-04T00:00:00-04:00"));
    EXPECT_EQ(startOfLocalDay("1500-03-01"), at("1500-03-01T04:56:02Z"));  // local mean time, Julian day
    for (const char* text : {"2025-02-30", "2025-13-01", "0000-01-01", "2025-2-28", "2025-02-28 ",
                             " 2025-02-28", "2025-02-28T00:00:00Z", "20250228", "", "1582-10-10"}) {
        EXPECT_FALSE(startOfLocalDay(text)) << text;
    }
    {
        tolva::testing::ScopedLocale tokyo("en_US", "Asia/Tokyo");
        EXPECT_EQ(startOfLocalDay("2025-02-28"), at("2025-02-28T00:00:00+09:00"));
    }
    {
        tolva::testing::ScopedLocale saoPaulo("pt_BR", "America/Sao_Paulo");
        // Where midnight was skipped, the text form starts the day at the first local moment, as
        // startOfDay does.
        EXPECT_EQ(startOfLocalDay("2018-11-04"), at("2018-11-04T01:00:00-02:00"));
    }
}

// A day keeps the local time of day. Across the switch to daylight saving it is 23 elapsed hours,
// and across the switch back it is 25.
TEST(CalendarTests, AddingDaysKeepsTheWallClockAcrossDaylightSaving) {
    EXPECT_EQ(addingDays(at("2025-03-08T12:00:00-05:00"), 1), at("2025-03-09T12:00:00-04:00"));
    EXPECT_EQ(addingDays(at("2025-03-12T12:00:00-04:00"), -7), at("2025-03-05T12:00:00-05:00"));
    EXPECT_EQ(addingDays(at("2025-11-01T23:30:00-04:00"), 1), at("2025-11-02T23:30:00-05:00"));
    // Zero days returns the input exactly, sub-millisecond fraction included. Two days away from
    // any switch add exactly 2 × 86400 seconds.
    EXPECT_EQ(addingDays(1735787045.1234, 0), 1735787045.1234);
    EXPECT_DOUBLE_EQ(addingDays(1735787045.1234, 2), 1735787045.1234 + 2 * 86400);
    EXPECT_TRUE(std::isnan(addingDays(kNaN, 3)));
}

// 03:00Z on January 8 is still January 7 in the default zone. Bangkok's offset puts it on January
// 8.
TEST(CalendarTests, LocalDayTextIsGregorianInTheLocalZone) {
    EXPECT_EQ(localDayText(at("2025-01-08T03:00:00Z")), "2025-01-07");
    EXPECT_EQ(localDayText(at("2025-01-08T05:00:00Z")), "2025-01-08");
    {
        // A Thai locale, and one asking for the Japanese calendar, still get Gregorian year
        // numbers. NaN later reads like kDistantPast.
        tolva::testing::ScopedLocale thai("th_TH", "Asia/Bangkok");
        EXPECT_EQ(localDayText(at("2025-01-08T03:00:00Z")), "2025-01-08");
    }
    {
        tolva::testing::ScopedLocale japaneseCalendar("ja_JP@calendar=japanese", "Asia/Tokyo");
        EXPECT_EQ(localDayText(at("2025-01-08T03:00:00Z")), "2025-01-08");
    }
    {
        tolva::testing::ScopedLocale utc("en_US", "UTC");
        EXPECT_EQ(localDayText(kDistantPast), "0001-01-01");
        EXPECT_EQ(localDayText(kNaN), "0001-01-01");
    }
}

}  // namespace
}  // namespace tolva::calendar
