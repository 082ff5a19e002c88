/*
 * Maps a report period to its label and to the whole-day interval the activity heat map covers,
 * using the caller's zoned calendar. showsActivityView reuses that interval to decide whether the
 * period is long enough for the map.
 */
#include "AppUI/Dashboard/RetroTimeRangeDisplay.h"

#include <algorithm>

namespace tolva {

std::string_view displayName(RetroTimeRange range) {
    static constexpr std::array<std::string_view, 6> kNames = {"Today",      "This Week", "7 Days",
                                                               "This Month", "30d",       "All Time"};
    return kNames[static_cast<std::size_t>(range)];
}

DateInterval displayDateInterval(RetroTimeRange range, Date now, const ZonedCalendar& calendar,
                                 std::optional<Date> earliestActivityDate) {
    // Today's start anchors most ranges and the end; if the calendar cannot give it, now itself
    // serves.
    const Date today = calendar.startOfDay(now).value_or(now);
    std::optional<Date> start;
    switch (range) {
        case RetroTimeRange::today:
            break;
        case RetroTimeRange::thisWeek:
            start = calendar.startOfWeek(now);
            break;
        case RetroTimeRange::sevenDays:
            // Minus 6, not 7, because today is counted too: now on the 10th gives the 4th up to
            // the start of the 11th, 7 days.
            start = calendar.addingDays(today, -6);
            break;
        case RetroTimeRange::thisMonth:
            start = calendar.startOfMonth(now);
            break;
        case RetroTimeRange::thirtyDays:
            start = calendar.addingDays(today, -29);
            break;
        case RetroTimeRange::allTime:
            if (earliestActivityDate) start = calendar.startOfDay(*earliestActivityDate);
            break;
    }
    // The end is the start of tomorrow, so today counts as a whole day.
    const Date end = calendar.addingDays(today, 1).value_or(now);
    // min() pulls a start later than today, such as an earliest activity date in the future, back
    // to today.
    return {std::min(start.value_or(today), today), end};
}

bool showsActivityView(RetroTimeRange range, Date now, const ZonedCalendar& calendar) {
    if (range == RetroTimeRange::thirtyDays || range == RetroTimeRange::allTime) return true;
    const DateInterval interval = displayDateInterval(range, now, calendar, std::nullopt);
    const auto days = calendar.wholeDaysBetween(interval.start, interval.end);
    // On the 30th of a month, thisMonth spans the 1st to the start of the 31st, 30 days, and
    // passes; on the 29th it spans 29 and fails. An uncountable span is false.
    return days && *days > 29;
}

}  // namespace tolva
