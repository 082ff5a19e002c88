#pragma once
// What the analysis view shows of a report period: its label, the whole days the activity heat map
// covers, and whether the overview shows the heat map at all. The current date and the calendar
// are arguments, so "today" and the user's week are the caller's.
#include <array>
#include <optional>
#include <string_view>

#include "AppUI/Dashboard/RetroTimeRange.h"
#include "Platform/ZonedCalendar.h"

namespace tolva {

inline constexpr std::array<RetroTimeRange, 6> kRetroTimeRanges = {
    RetroTimeRange::today,     RetroTimeRange::thisWeek,   RetroTimeRange::sevenDays,
    RetroTimeRange::thisMonth, RetroTimeRange::thirtyDays, RetroTimeRange::allTime};

// "Today", "This Week", "7 Days", "This Month", "30d", "All Time".
std::string_view displayName(RetroTimeRange range);

struct DateInterval {
    Date start = 0;
    Date end = 0;
    bool operator==(const DateInterval&) const = default;
};

// Whole days ending at the start of tomorrow: today; the calendar's current week; the last 7 or
// 30 days with today; the current month; or from the day of `earliestActivityDate` (all time).
// Today's start stands in wherever the calendar cannot compute a start (or all time has no
// earliest date), and a start later than today is today.
DateInterval displayDateInterval(RetroTimeRange range, Date now, const ZonedCalendar& calendar,
                                 std::optional<Date> earliestActivityDate);

// True for thirty days and all time; for the other ranges, when their interval spans more than
// 29 calendar days (this month from its 30th day on).
bool showsActivityView(RetroTimeRange range, Date now, const ZonedCalendar& calendar);

}  // namespace tolva
