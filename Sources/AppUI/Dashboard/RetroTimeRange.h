#pragma once
// The period of the analysis report and the earliest update it counts, in the user's calendar (the
// current locale and time zone). What the dashboard shows of a period is RetroTimeRangeDisplay's.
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

namespace RetroTimeRanges {

// The earliest update time a conversation may have to count in the report: the start of today,
// of this week or of this month; now minus 7 or 30 calendar days at the same time of day; none
// for all time.
std::optional<Date> lowerBound(RetroTimeRange range, Date now);

}  // namespace RetroTimeRanges
}  // namespace tolva
