#pragma once
// The period of the analysis report, with its calendar arithmetic in the user's calendar (the
// current locale and time zone). Pure functions of `now` and the calendar.
#include <optional>
#include <string_view>

#include "AppCore/EnumText.h"
#include "Platform/Date.h"

namespace tolva {

enum class RetroTimeRange { today, thisWeek, sevenDays, thisMonth, thirtyDays, allTime };

template <>
struct EnumText<RetroTimeRange> {
    static constexpr std::array<std::string_view, 6> raw = {"today",     "thisWeek",   "sevenDays",
                                                            "thisMonth", "thirtyDays", "allTime"};
};

// Whole days from `start` (a day's start) to `end`.
struct DateInterval {
    Date start = 0;
    Date end = 0;

    bool operator==(const DateInterval&) const = default;
};

namespace RetroTimeRanges {

// The earliest update time a conversation may have to count in the report: the start of today,
// of this week or of this month; now minus 7 or 30 calendar days at the same time of day; none
// for all time.
std::optional<Date> lowerBound(RetroTimeRange range, Date now);

// The whole days the activity heat map shows: from the range's first day (today, the week's or the
// month's first day, 6 or 29 days before today, or for all time the day of the earliest activity
// when given) to the start of tomorrow. Always holds today; never starts after it.
DateInterval displayDateInterval(RetroTimeRange range, Date now, std::optional<Date> earliestActivityDate);

// Whether the overview shows the activity heat map: for 30 days and all time, and for a range whose
// display interval spans more than 29 whole days (this month from its 30th day on).
bool showsActivityView(RetroTimeRange range, Date now);

}  // namespace RetroTimeRanges
}  // namespace tolva
