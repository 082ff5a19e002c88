/*
 * Turns a report period into the earliest update time it counts by asking the platform calendar
 * for the start of the day, week or month, or for a day offset from now. Each calendar answer
 * passes through finite(), so a date the calendar cannot place gives no bound, the same as all
 * time.
 */
#include "AppUI/Dashboard/RetroTimeRange.h"

#include <algorithm>
#include <cmath>

#include "Platform/Calendar.h"

namespace tolva::RetroTimeRanges {
namespace {

// The calendar answers non-finite for a date it cannot place; such an answer counts as none.
std::optional<Date> finite(Date date) {
    return std::isfinite(date) ? std::optional<Date>(date) : std::nullopt;
}

}  // namespace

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
    // Reached only for a value outside the enumeration, such as one cast from an integer, which
    // then bounds nothing.
    return std::nullopt;
}

}  // namespace tolva::RetroTimeRanges
