/*
 * Tests a calendar bound to its own locale and time zone, not to the process's. It covers the
 * first weekday, weekday and month numbers, and the start of a day, week or month. It also checks
 * localized month and date text, and day arithmetic that counts calendar days across
 * daylight-saving changes. A NaN or out-of-range date gives nullopt, 0 or an empty string instead
 * of a value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Platform/Calendar.h"
#include "Platform/ZonedCalendar.h"

namespace tolva {
namespace {

// A literal that fails to parse becomes 0, so the mistake shows up as a failed comparison rather
// than an exception.
Date at(const char* text) { return calendar::parseISO8601(text, false).value_or(0); }

// The locale and zone are the calendar's own, whatever the process pinned.
TEST(ZonedCalendarTests, WeeksDaysAndNamesFollowTheGivenLocaleAndZone) {
    const ZonedCalendar us("en_US", "America/New_York"), britain("en_GB", "Europe/London");
    const Date wednesday = at("2025-01-15T12:00:00Z");
    EXPECT_EQ(us.firstWeekday(), 1);
    EXPECT_EQ(britain.firstWeekday(), 2);
    EXPECT_EQ(us.startOfWeek(wednesday), at("2025-01-12T00:00:00-05:00"));
    EXPECT_EQ(britain.startOfWeek(wednesday), at("2025-01-13T00:00:00Z"));
    // Weekdays are numbered from 1 for Sunday, so a Wednesday is 4.
    EXPECT_EQ(us.weekday(wednesday), 4);
    EXPECT_EQ(us.month(wednesday), 1);
    EXPECT_EQ(us.startOfMonth(wednesday), at("2025-01-01T00:00:00-05:00"));
    // 16:00 UTC is already the next day in Tokyo, so the start of day is that day's local
    // midnight.
    EXPECT_EQ(ZonedCalendar("ja_JP", "Asia/Tokyo").startOfDay(at("2025-01-15T16:00:00Z")),
              at("2025-01-16T00:00:00+09:00"));
    EXPECT_EQ(us.monthAbbreviation(wednesday), "Jan");
    EXPECT_EQ(ZonedCalendar("fr_FR", "Europe/Paris").monthAbbreviation(wednesday), "janv.");
    EXPECT_EQ(ZonedCalendar("C", "UTC").monthAbbreviation(wednesday), "Jan");  // not "M01"
    EXPECT_EQ(us.abbreviatedDate(wednesday), "Jan 15, 2025");
    // ICU puts a narrow no-break space before the day period.
    EXPECT_EQ(us.abbreviatedDateTime(wednesday), "Jan 15, 2025, 7:00\u202FAM");
    EXPECT_EQ(britain.abbreviatedDateTime(wednesday), "15 Jan 2025, 12:00");
    EXPECT_EQ(ZonedCalendar("th_TH", "Asia/Bangkok").abbreviatedDate(wednesday).find("2568"),
              std::string::npos);
}

TEST(ZonedCalendarTests, DaysAreCalendarDaysAcrossDaylightSaving) {
    const ZonedCalendar us("en_US", "America/New_York");
    const Date beforeSpring = at("2025-03-08T09:30:00-05:00");
    // Adding a day keeps the local wall-clock time, so across the spring change the result is only
    // 23 hours later.
    EXPECT_EQ(us.addingDays(beforeSpring, 1), at("2025-03-09T09:30:00-04:00"));  // 23 hours later
    EXPECT_EQ(us.addingDays(at("2025-03-10T00:00:00-04:00"), -1), at("2025-03-09T00:00:00-05:00"));
    // The span holds one 23-hour day yet still counts as 30 whole days; swapping the arguments
    // gives -30.
    EXPECT_EQ(us.wholeDaysBetween(at("2025-03-01T00:00:00-05:00"), at("2025-03-31T00:00:00-04:00")), 30);
    EXPECT_EQ(us.wholeDaysBetween(at("2025-03-31T00:00:00-04:00"), at("2025-03-01T00:00:00-05:00")), -30);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(us.startOfDay(nan), std::nullopt);
    EXPECT_EQ(us.addingDays(1e300, 1), std::nullopt);
    EXPECT_EQ(us.wholeDaysBetween(0, nan), std::nullopt);
    EXPECT_EQ(us.weekday(nan), 0);
    EXPECT_EQ(us.monthAbbreviation(nan), "");
}

}  // namespace
}  // namespace tolva
