#pragma once
// A Gregorian calendar in a locale and time zone given by the caller rather than the process's
// (Calendar.h): views that depend on "today" and the user's week take one, so tests can pin both
// per case. The locale gives the first weekday and the names used in formatted dates.
//
// Not thread-safe: one per thread (a view's calendar lives on the GUI thread). Cheap to copy
// (each copy clones its ICU calendar), costly to build: build one per evaluation, not per day.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Date.h"

namespace tolva {

class ZonedCalendar {
public:
    // `localeID` as ICU spells it ("en_US", "de_DE"); "", "C" and "POSIX" stand for the root
    // locale. `timeZoneID` an Olson identifier; an unknown one is UTC.
    ZonedCalendar(const std::string& localeID, const std::string& timeZoneID);
    // The user's current locale and time zone (Locale.h), taken afresh at each call.
    static ZonedCalendar current();

    ZonedCalendar(const ZonedCalendar& other);
    ZonedCalendar& operator=(const ZonedCalendar& other);
    ZonedCalendar(ZonedCalendar&&) noexcept;
    ZonedCalendar& operator=(ZonedCalendar&&) noexcept;
    ~ZonedCalendar();

    // Start of the day holding `date` (the first instant of it where daylight saving skips
    // midnight). Absent for a non-finite date or one beyond the calendar's range.
    std::optional<Date> startOfDay(Date date) const;
    // Start of the week holding `date`, the week starting on the locale's first weekday.
    std::optional<Date> startOfWeek(Date date) const;
    std::optional<Date> startOfMonth(Date date) const;
    // `date` moved by whole calendar days, same wall-clock time where it exists (DST-aware).
    std::optional<Date> addingDays(Date date, int days) const;
    // Whole calendar days from `from` to `to` (negative when `to` is earlier).
    std::optional<int> wholeDaysBetween(Date from, Date to) const;
    // 1 Sunday, 2 Monday, … 7 Saturday; 0 for a date the calendar cannot place.
    int weekday(Date date) const;
    // 1 January … 12 December; 0 for a date the calendar cannot place.
    int month(Date date) const;
    // The locale's first weekday, numbered as `weekday`.
    int firstWeekday() const;

    // The month's abbreviated name in the locale ("MMM": "Jan", "janv."); the root locale uses
    // English names.
    std::string monthAbbreviation(Date date) const;
    // The locale's abbreviated ("medium") date without a time ("Jan 5, 2025", "05.01.2025").
    std::string abbreviatedDate(Date date) const;
    // The same date followed by the locale's short time ("Jan 5, 2025, 3:42 PM").
    std::string abbreviatedDateTime(Date date) const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tolva
