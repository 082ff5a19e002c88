#pragma once
// The one text form of dates in query results and command output: an internet date-time (RFC 3339)
// with milliseconds, written in UTC with "Z", e.g. 2025-03-14T09:26:53.589Z.
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Date.h"

namespace tolva::TolvaDateCoding {

// The date's text in UTC, whatever the user's time zone; milliseconds are truncated, not rounded.
// Total, and always four digits of year: a date before the distant past (and a non-finite one)
// gives the text of the distant past, 0001-01-01T00:00:00.000Z, and one past the year 9999 gives
// 9999-12-31T23:59:59.999Z, so a date a library kept from before dates were bounded on import still
// writes as a valid date.
std::string string(Date date);

// The date of a text in exactly that form; a fractional part is required and any zone designator
// ("Z" or an offset such as +02:00) is accepted. Absent for every other text.
std::optional<Date> date(std::string_view text);

}  // namespace tolva::TolvaDateCoding
