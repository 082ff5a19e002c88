/*
 * Converts between instants in seconds since 1970 and text or local calendar boundaries. ISO 8601
 * text is formatted and parsed with plain integer arithmetic in UTC. That arithmetic uses the
 * Julian calendar before 1582-10-15 and the Gregorian one from then on. Start of day, week and
 * month, adding days, and the local day text use a per-thread ICU GregorianCalendar in the user's
 * locale and time zone. Each of those calls first sets that shared calendar to the given instant,
 * so its fields from earlier calls never leak into a result.
 */
#include "Platform/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

#include "Platform/Error.h"
#include "Platform/Locale.h"

namespace tolva::calendar {
namespace {

constexpr int64_t kMillisecondsPerDay = 86'400'000;
// ICU's calendar range (about ±5.8 million years); dates beyond it are pinned to its ends.
constexpr double kMaxMilliseconds = 183'882'168'921'600'000.0;
// 1582-10-15, the first day of the Gregorian calendar, in days since 1970-01-01.
constexpr int64_t kGregorianStartDay = -141'427;

// Rounds towards negative infinity, unlike "/". For example, floorDivide(-1, 4) is 0 - 1 = -1, so
// dates before an era start land in the previous era.
int64_t floorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct CivilDate {
    int64_t year;  // astronomical: 0 is 1 BC
    int month;     // 1...12
    int day;       // 1...31
};

// Days are counted from 1970-01-01. Both calendars are computed in 400- or 4-year cycles of years
// that start on 1 March, so the leap day falls at the end of a cycle year.
CivilDate gregorianFromDays(int64_t days) {
    // Shifts the count to start on 0000-03-01. For example, days 0 gives z 719468, era 4, day of
    // era 135080, year of era 369, day of year 306 and month index 10. That is month 1, day 1,
    // year 369 + 1600 + 1 = 1970.
    const int64_t z = days + 719'468;
    const int64_t era = floorDivide(z, 146'097);
    const int64_t dayOfEra = z - era * 146'097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}

CivilDate julianFromDays(int64_t days) {
    // The Julian epoch offset is two days more, because the Julian calendar has two more leap days
    // than the Gregorian one by 1970.
    const int64_t z = days + 719'470;
    const int64_t era = floorDivide(z, 1461);
    const int64_t dayOfEra = z - era * 1461;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460) / 365;
    const int64_t dayOfYear = dayOfEra - 365 * yearOfEra;
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 4 + (month <= 2), month, day};
}

int64_t daysFromGregorian(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = floorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

int64_t daysFromJulian(int64_t year, int month, int day) {
    year -= month <= 2;
    const int64_t era = floorDivide(year, 4);
    const int64_t yearOfEra = year - era * 4;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    return era * 1461 + yearOfEra * 365 + dayOfYear - 719'470;
}

CivilDate civilFromDays(int64_t days) {
    return days >= kGregorianStartDay ? gregorianFromDays(days) : julianFromDays(days);
}

int daysInMonth(int64_t year, int month) {
    static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month != 2) return kLengths[month - 1];
    // Years up to 1582 use the Julian rule, so 1500 has 29 February here, matching civilFromDays.
    const bool leap = year <= 1582 ? year % 4 == 0 : (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
    return leap ? 29 : 28;
}

// Days since 1970 of a calendar date, or nothing for a date that does not exist (including the ten
// days dropped in October 1582).
std::optional<int64_t> daysFromCivil(int64_t year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    const int64_t gregorian = daysFromGregorian(year, month, day);
    // A date counted before the switch is read as Julian instead. If that Julian count reaches the
    // switch, the date lies in the gap. For example, 1582-10-10 gives Gregorian -141432 but Julian
    // -141422, so it is rejected.
    if (gregorian >= kGregorianStartDay) return gregorian;
    const int64_t julian = daysFromJulian(year, month, day);
    if (julian >= kGregorianStartDay) return std::nullopt;
    return julian;
}

// Writes `value` with at least `width` digits.
void appendNumber(std::string& out, int64_t value, int width) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    // Zeros are added in front up to the width. For example, 7 with width 2 gives "07". Callers
    // pass only non-negative values, so no sign is padded.
    for (int length = static_cast<int>(end - digits); length < width; ++length) out += '0';
    out.append(digits, end);
}

// Years before year 1 print as years of the era before it, as the "yyyy" pattern does.
void appendYear(std::string& out, int64_t astronomicalYear) {
    // Year 0 prints as 0001 and year -1 as 0002.
    appendNumber(out, astronomicalYear > 0 ? astronomicalYear : 1 - astronomicalYear, 4);
}

void appendDate(std::string& out, const CivilDate& date) {
    appendYear(out, date.year);
    out += '-';
    appendNumber(out, date.month, 2);
    out += '-';
    appendNumber(out, date.day, 2);
}

// Milliseconds since 1970, truncated towards the past and kept within the calendar's range.
int64_t millisecondsOf(Date date) {
    if (!std::isfinite(date)) date = kDistantPast;
    // Flooring sends -0.5 s to -500 ms, so its day is the one before 1970.
    const double milliseconds = std::floor(date * 1000.0);
    return static_cast<int64_t>(std::clamp(milliseconds, -kMaxMilliseconds, kMaxMilliseconds));
}

// ---- Parsing ----

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    bool peek(char c) const { return position_ < text_.size() && text_[position_] == c; }

    bool literal(char c) {
        if (!peek(c)) return false;
        ++position_;
        return true;
    }

    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // Counting the remaining characters first keeps the loop inside the text.
        if (text_.size() - position_ < static_cast<std::size_t>(count)) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = text_[position_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        position_ += count;
        return value;
    }

    // One or more digits as milliseconds; digits past the third are dropped (truncation).
    std::optional<int> fraction() {
        int value = 0, count = 0;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            if (count < 3) value = value * 10 + (text_[position_] - '0');
            ++count;
            ++position_;
        }
        if (count == 0) return std::nullopt;
        // Scales short fractions up. For example, ".5" gives 500 and ".1234" gives 123.
        for (int i = count; i < 3; ++i) value *= 10;
        return value;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// "yyyy-MM-dd" with a year from 1; the day is not checked against the month.
std::optional<CivilDate> readDate(Reader& reader) {
    const auto year = reader.digits(4);
    // Year 0000 is rejected. The day is checked later by daysFromCivil.
    if (!year || *year == 0 || !reader.literal('-')) return std::nullopt;
    const auto month = reader.digits(2);
    if (!month || !reader.literal('-')) return std::nullopt;
    const auto day = reader.digits(2);
    if (!day) return std::nullopt;
    return CivilDate{*year, *month, *day};
}

// "Z", "+hh:mm" or "-hh:mm" as seconds east of UTC.
std::optional<int> readZone(Reader& reader) {
    if (reader.literal('Z')) return 0;
    int sign = 1;
    if (reader.literal('-'))
        sign = -1;
    else if (!reader.literal('+'))
        return std::nullopt;
    const auto hours = reader.digits(2);
    if (!hours || !reader.literal(':')) return std::nullopt;
    const auto minutes = reader.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    // For example, "-05:30" gives -19800.
    return sign * (*hours * 3600 + *minutes * 60);
}

// ---- The user's calendar ----

icu::Locale calendarLocale(const std::string& id) {
    // The POSIX names and an empty ID have no ICU locale of their own, so they fall back to root.
    if (id.empty() || id == "C" || id == "POSIX") return icu::Locale::getRoot();
    icu::Locale locale(id.c_str());
    return locale.isBogus() ? icu::Locale::getRoot() : locale;
}

// A Gregorian calendar (never the locale's own, so Thai years stay Gregorian) in the user's locale,
// for its first weekday, and time zone.
std::unique_ptr<icu::GregorianCalendar> makeCalendar() {
    const std::string zoneID = locale::currentTimeZoneID();
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(), static_cast<int32_t>(zoneID.size()))));
    UErrorCode status = U_ZERO_ERROR;
    // This GregorianCalendar constructor adopts the zone, so the zone is not deleted here.
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(zone, calendarLocale(locale::currentLocaleID()), status);
    if (U_FAILURE(status)) throw Error(std::string("Calendar: ") + u_errorName(status));
    return calendar;
}

// Calendars are not thread-safe and costly to build: one per thread, rebuilt when a pin changes.
icu::GregorianCalendar& threadCalendar() {
    thread_local locale::PerThreadCache<icu::GregorianCalendar> cache;
    return cache.get(makeCalendar);
}

icu::GregorianCalendar& calendarAt(Date date) {
    icu::GregorianCalendar& calendar = threadCalendar();
    UErrorCode status = U_ZERO_ERROR;
    // ICU works in milliseconds. A failure here is left for the caller's later getTime or get to
    // report.
    calendar.setTime(date * 1000.0, status);
    return calendar;
}

void setToStartOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

// On failure, the caller's own date is returned instead of an error.
Date timeOf(const icu::Calendar& calendar, Date fallback) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate milliseconds = calendar.getTime(status);
    return U_SUCCESS(status) ? milliseconds / 1000.0 : fallback;
}

}  // namespace

std::string formatISO8601(Date date, bool fractionalSeconds) {
    const int64_t milliseconds = millisecondsOf(date);
    // Splits into whole days and milliseconds in the day. For example, -0.5 s gives days -1 and
    // ofDay 86399500, printed as 1969-12-31T23:59:59.500Z.
    const int64_t days = floorDivide(milliseconds, kMillisecondsPerDay);
    const int64_t ofDay = milliseconds - days * kMillisecondsPerDay;
    std::string out;
    out.reserve(24);
    appendDate(out, civilFromDays(days));
    out += 'T';
    appendNumber(out, ofDay / 3'600'000, 2);
    out += ':';
    appendNumber(out, ofDay / 60'000 % 60, 2);
    out += ':';
    appendNumber(out, ofDay / 1000 % 60, 2);
    if (fractionalSeconds) {
        out += '.';
        appendNumber(out, ofDay % 1000, 3);
    }
    out += 'Z';
    return out;
}

std::optional<Date> parseISO8601(std::string_view text, bool fractionalSeconds) {
    Reader reader(text);
    const auto date = readDate(reader);
    if (!date || !reader.literal('T')) return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.literal(':')) return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.literal(':')) return std::nullopt;
    const auto second = reader.digits(2);
    if (!second) return std::nullopt;
    // Without fractional seconds, the text must end at the zone. With them, a "." and at least one
    // digit are required.
    std::optional<int> milliseconds = 0;
    if (fractionalSeconds) {
        if (!reader.literal('.')) return std::nullopt;
        milliseconds = reader.fraction();
        if (!milliseconds) return std::nullopt;
    }
    const auto zone = readZone(reader);
    // The field ranges are checked only after the whole text has been read. Leap second 60 is
    // refused.
    if (!zone || !reader.atEnd() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const auto days = daysFromCivil(date->year, date->month, date->day);
    if (!days) return std::nullopt;
    // Subtracting the zone yields UTC. For example, "1970-01-01T01:00:00+01:00" gives 0.
    const int64_t seconds = *days * 86'400 + *hour * 3600 + *minute * 60 + *second - *zone;
    // Summing in whole milliseconds before one division keeps the fraction exact to the
    // millisecond.
    return static_cast<double>(seconds * 1000 + *milliseconds) / 1000.0;
}

Date startOfDay(Date date) {
    if (!std::isfinite(date)) return date;
    icu::GregorianCalendar& calendar = calendarAt(date);
    setToStartOfDay(calendar);
    return timeOf(calendar, date);
}

Date startOfWeek(Date date) {
    if (!std::isfinite(date)) return date;
    icu::GregorianCalendar& calendar = calendarAt(date);
    setToStartOfDay(calendar);
    UErrorCode status = U_ZERO_ERROR;
    const int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
    // Counts back to the locale's first weekday. For example, a Wednesday (4) with Monday (2)
    // first goes back 2 days, and a Sunday (1) goes back 6.
    const int daysBack = (weekday - calendar.getFirstDayOfWeek() + 7) % 7;
    calendar.add(UCAL_DATE, -daysBack, status);
    // Moving back from a midnight that daylight saving skipped can land past midnight.
    setToStartOfDay(calendar);
    return U_SUCCESS(status) ? timeOf(calendar, date) : date;
}

Date startOfMonth(Date date) {
    if (!std::isfinite(date)) return date;
    icu::GregorianCalendar& calendar = calendarAt(date);
    setToStartOfDay(calendar);
    // Set after midnight so the result is the first day's midnight in local time.
    calendar.set(UCAL_DATE, 1);
    return timeOf(calendar, date);
}

std::optional<Date> startOfLocalDay(std::string_view dayText) {
    Reader reader(dayText);
    const auto date = readDate(reader);
    // Validating with daysFromCivil first turns invalid dates, such as 1582-10-10 or 30 February,
    // into nothing. ICU, left lenient, would roll them over instead.
    if (!date || !reader.atEnd() || !daysFromCivil(date->year, date->month, date->day)) return std::nullopt;
    icu::GregorianCalendar& calendar = threadCalendar();
    // The per-thread calendar keeps fields from earlier calls, so they are cleared before the date
    // is set.
    calendar.clear();
    // ICU months count from 0.
    calendar.set(static_cast<int32_t>(date->year), date->month - 1, date->day, 0, 0, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate milliseconds = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return milliseconds / 1000.0;
}

Date addingDays(Date date, int days) {
    if (!std::isfinite(date)) return date;
    icu::GregorianCalendar& calendar = calendarAt(date);
    UErrorCode status = U_ZERO_ERROR;
    const UDate before = calendar.getTime(status);
    // Adding calendar days keeps the local clock time. Across a daylight saving change, the step
    // can be 23 or 25 hours.
    calendar.add(UCAL_DATE, days, status);
    const UDate after = calendar.getTime(status);
    // Adding the whole-millisecond step keeps the date's own fraction of a millisecond.
    return U_SUCCESS(status) ? date + (after - before) / 1000.0 : date;
}

std::string localDayText(Date date) {
    if (!std::isfinite(date)) date = kDistantPast;
    icu::GregorianCalendar& calendar = calendarAt(date);
    UErrorCode status = U_ZERO_ERROR;
    const int era = calendar.get(UCAL_ERA, status);
    const int year = calendar.get(UCAL_YEAR, status);
    // ICU counts BC years from 1 going back. 1 - year turns them into astronomical years, which
    // appendYear prints back the same way.
    CivilDate civil{era == icu::GregorianCalendar::AD ? year : 1 - year, calendar.get(UCAL_MONTH, status) + 1,
                    calendar.get(UCAL_DATE, status)};
    std::string out;
    out.reserve(10);
    appendDate(out, civil);
    return out;
}

}  // namespace tolva::calendar
