#include "LibraryQueries/TolvaDateCoding.h"

#include <algorithm>

#include "Platform/Calendar.h"

namespace tolva::TolvaDateCoding {

namespace {

// The last millisecond of the year 9999, the last a four-digit year can write.
constexpr Date kLastFourDigitYearDate = 253402300800.0 - 0.0005;

}  // namespace

std::string string(Date date) {
    if (!(date >= kDistantPast)) return calendar::formatISO8601(kDistantPast, true);
    return calendar::formatISO8601(std::min(date, kLastFourDigitYearDate), true);
}

std::optional<Date> date(std::string_view text) { return calendar::parseISO8601(text, true); }

}  // namespace tolva::TolvaDateCoding
