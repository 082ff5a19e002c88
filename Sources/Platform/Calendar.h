#pragma once
// Dates as text and the user's calendar, over ICU. ISO 8601 texts use the Gregorian calendar with
// the Julian calendar before 1582-10-15 (so kDistantPast prints as 0001-01-01T00:00:00.000Z).
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Date.h"

namespace tolva::calendar {

// "yyyy-MM-dd'T'HH:mm:ss.SSSZ" in UTC with milliseconds truncated (not rounded), or without the
// fraction when `fractionalSeconds` is false. Total for any double: non-finite dates give the
// text for kDistantPast.
std::string formatISO8601(Date date, bool fractionalSeconds = true);

// An internet date-time ("2025-01-02T03:04:05Z", "…+02:00"); with `fractionalSeconds` the text must
// carry a fraction ("…05.123Z"), without it the text must not. Absent for anything else.
std::optional<Date> parseISO8601(std::string_view text, bool fractionalSeconds);

// The user's calendar in the current locale and time zone (Locale.h), one per thread. Non-finite
// dates come back unchanged from the date operations below.
// Start of the calendar day holding `date`.
Date startOfDay(Date date);
// Start of the calendar week holding `date`; the first weekday follows the locale.
Date startOfWeek(Date date);
// Start of the calendar month holding `date`.
Date startOfMonth(Date date);
// Start of the local calendar day written as "yyyy-MM-dd" (four-digit year from 0001, two-digit
// month and day); absent for any other text or a day the calendar does not have.
std::optional<Date> startOfLocalDay(std::string_view dayText);
// `date` moved by whole calendar days (DST-aware).
Date addingDays(Date date, int days);
// "yyyy-MM-dd" of the local calendar day, always in the Gregorian calendar (Julian before
// 1582-10-15); a non-finite date gives the day of kDistantPast.
std::string localDayText(Date date);

}  // namespace tolva::calendar
