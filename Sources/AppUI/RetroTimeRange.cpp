/*
 * Turns a retro time range into dates: the lower bound for filtering activity, the span of days
 * shown, and whether that span is long enough for the activity view. Every calendar answer passes
 * through finite, so a date the calendar cannot place means no bound or falls back to today.
 */
#include "AppUI/RetroTimeRange.h"

#include <algorithm>
#include <cmath>

#include "Platform/Calendar.h"

namespace tolva::RetroTimeRanges {
namespace {

constexpr int kLongestRangeWithoutActivityView = 29;

// The calendar answers non-finite for a date it cannot place; such an answer counts as none.
std::optional<Date> finite(Date date) {
    return std::isfinite(date) ? std::optional<Date>(date) : std::nullopt;
}

}  // namespace

// The rolling ranges step back from the moment now, not from the start of today as the displayed
// interval does.
std::optional<Date> lowerBound(RetroTimeRange range, Date now) {
    switch (range) {
        case RetroTimeRange::today:
            return finite(calendar::startOfDay(now));
        case RetroTimeRange::thisWeek:
            return finite(calendar::startOfWeek(now));
        case RetroTimeRange::sevenDays:
            return finite(calendar::addingDays(now, -7));
        case RetroTimeRange::thisMonth:
            return finite(calendar::startOfMonth(now));
        case RetroTimeRange::thirtyDays:
            return finite(calendar::addingDays(now, -30));
        case RetroTimeRange::allTime:
            return std::nullopt;
    }
    return std::nullopt;
}

// The start is clamped to no later than today, and the end is the start of tomorrow, so today
// counts as a whole day; sevenDays steps back six days from today, which gives seven days with
// today included.
DateInterval displayDateInterval(RetroTimeRange range, Date now, std::optional<Date> earliestActivityDate) {
    const Date today = calendar::startOfDay(now);
    std::optional<Date> start;
    switch (range) {
        case RetroTimeRange::today:
            break;
        case RetroTimeRange::thisWeek:
            start = finite(calendar::startOfWeek(now));
            break;
        case RetroTimeRange::sevenDays:
            start = finite(calendar::addingDays(today, -6));
            break;
        case RetroTimeRange::thisMonth:
            start = finite(calendar::startOfMonth(now));
            break;
        case RetroTimeRange::thirtyDays:
            start = finite(calendar::addingDays(today, -29));
            break;
        case RetroTimeRange::allTime:
            if (earliestActivityDate) start = finite(calendar::startOfDay(*earliestActivityDate));
            break;
    }
    // If tomorrow cannot be placed, the interval ends at now.
    const Date end = finite(calendar::addingDays(today, 1)).value_or(now);
    return {std::min(start.value_or(today), today), end};
}

bool showsActivityView(RetroTimeRange range, Date now) {
    if (range == RetroTimeRange::thirtyDays || range == RetroTimeRange::allTime) return true;
    const DateInterval interval = displayDateInterval(range, now, std::nullopt);
    int days = 0;
    // Counts whole-day steps from the start that stay within the end, stopping at 30. For
    // thisMonth on the 30th, the end is the 31st, so 30 steps fit and the view shows; on the 29th
    // only 29 fit.
    for (Date day = interval.start; days <= kLongestRangeWithoutActivityView; ++days) {
        day = calendar::addingDays(day, 1);
        if (!std::isfinite(day) || day > interval.end) break;
    }
    return days > kLongestRangeWithoutActivityView;
}

}  // namespace tolva::RetroTimeRanges
