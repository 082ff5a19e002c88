/*
 * Wraps one ICU GregorianCalendar, built from the caller's zone and locale, in a Parts record.
 * Every query first sets that single calendar to the given instant through at(), which rejects
 * non-finite dates and dates beyond kMaxSeconds. The query then reads or moves the calendar's
 * fields and converts milliseconds back to seconds. Because queries move the shared calendar, even
 * const methods change its state, and a copy clones the calendar. Formatting builds a fresh ICU
 * formatter on each call, in a locale that replaces root with en_US_POSIX.
 */
#include "Platform/ZonedCalendar.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

#include "Platform/Error.h"
#include "Platform/Locale.h"

namespace tolva {
namespace {

// ICU's calendar range (about ±5.8 million years).
constexpr double kMaxSeconds = 183'882'168'921'600.0;

bool isRootLocaleID(const std::string& id) { return id.empty() || id == "C" || id == "POSIX"; }

icu::Locale calendarLocale(const std::string& id) {
    if (isRootLocaleID(id)) return icu::Locale::getRoot();
    icu::Locale locale(id.c_str());
    // An ID that ICU cannot make sense of yields a bogus locale, which is read as root as well.
    return locale.isBogus() ? icu::Locale::getRoot() : locale;
}

// The root locale names months "M01"…: dates for people read in English there instead.
icu::Locale formattingLocale(const std::string& id) {
    return isRootLocaleID(id) ? icu::Locale("en_US_POSIX") : calendarLocale(id);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void setToStartOfDay(icu::Calendar& calendar) {
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
}

}  // namespace

struct ZonedCalendar::Parts {
    std::string localeID;
    std::string timeZoneID;
    std::unique_ptr<icu::GregorianCalendar> calendar;

    // The calendar set to `date`; null when the date is out of its range.
    icu::Calendar* at(Date date) const {
        // Each query passes through here, so the time left by an earlier query never reaches the
        // next result.
        if (!std::isfinite(date) || std::fabs(date) > kMaxSeconds) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(date * 1000.0, status);
        return U_SUCCESS(status) ? calendar.get() : nullptr;
    }
    std::optional<Date> time() const {
        UErrorCode status = U_ZERO_ERROR;
        const UDate milliseconds = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return milliseconds / 1000.0;
    }
    int field(Date date, UCalendarDateFields name) const {
        icu::Calendar* c = at(date);
        if (!c) return 0;
        UErrorCode status = U_ZERO_ERROR;
        const int value = c->get(name, status);
        return U_SUCCESS(status) ? value : 0;
    }
    // Formats with a Gregorian calendar in this zone, whatever calendar the locale prefers.
    std::string format(icu::DateFormat& formatter, Date date) const {
        if (!std::isfinite(date) || std::fabs(date) > kMaxSeconds) return {};
        // This gives the formatter this calendar's zone and Gregorian rules in place of the
        // locale's default calendar.
        formatter.setCalendar(*calendar);
        icu::UnicodeString text;
        formatter.format(date * 1000.0, text);
        return utf8(text);
    }
};

ZonedCalendar::ZonedCalendar(const std::string& localeID, const std::string& timeZoneID)
    : parts_(std::make_unique<Parts>()) {
    parts_->localeID = localeID;
    parts_->timeZoneID = timeZoneID;
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZoneID.data(), static_cast<int32_t>(timeZoneID.size()))));
    UErrorCode status = U_ZERO_ERROR;
    // The GregorianCalendar constructor that takes a pointer adopts the zone, so the zone is not
    // deleted here.
    parts_->calendar = std::make_unique<icu::GregorianCalendar>(zone, calendarLocale(localeID), status);
    // Throwing here means no ZonedCalendar is left holding a calendar that failed to build.
    if (U_FAILURE(status)) throw Error(std::string("Calendar: ") + u_errorName(status));
}

ZonedCalendar ZonedCalendar::current() {
    return ZonedCalendar(locale::currentLocaleID(), locale::currentTimeZoneID());
}

ZonedCalendar::ZonedCalendar(const ZonedCalendar& other) : parts_(std::make_unique<Parts>()) {
    parts_->localeID = other.parts_->localeID;
    parts_->timeZoneID = other.parts_->timeZoneID;
    // clone returns an icu::Calendar*, which is cast back because the source calendar is
    // Gregorian.
    parts_->calendar.reset(static_cast<icu::GregorianCalendar*>(other.parts_->calendar->clone()));
}

ZonedCalendar& ZonedCalendar::operator=(const ZonedCalendar& other) {
    // The copy is built first and then move-assigned, so a throw while cloning leaves *this as it
    // was.
    if (this != &other) *this = ZonedCalendar(other);
    return *this;
}

// The moves are defaulted here, where Parts is complete, because unique_ptr needs the full type to
// delete it. A moved-from calendar has no parts, so it may only be assigned to or destroyed.
ZonedCalendar::ZonedCalendar(ZonedCalendar&&) noexcept = default;
ZonedCalendar& ZonedCalendar::operator=(ZonedCalendar&&) noexcept = default;
ZonedCalendar::~ZonedCalendar() = default;

std::optional<Date> ZonedCalendar::startOfDay(Date date) const {
    icu::Calendar* c = parts_->at(date);
    if (!c) return std::nullopt;
    setToStartOfDay(*c);
    return parts_->time();
}

std::optional<Date> ZonedCalendar::startOfWeek(Date date) const {
    icu::Calendar* c = parts_->at(date);
    if (!c) return std::nullopt;
    setToStartOfDay(*c);
    UErrorCode status = U_ZERO_ERROR;
    // This counts the days since the week's first day. For Wednesday (4) in a Monday-first (2)
    // locale, (4 − 2 + 7) % 7 = 2; for Sunday (1), it is 6.
    const int back = (c->get(UCAL_DAY_OF_WEEK, status) - c->getFirstDayOfWeek() + 7) % 7;
    c->add(UCAL_DATE, -back, status);
    setToStartOfDay(*c);  // moving back from a midnight that daylight saving skipped
    // An ICU call made with a failed status does nothing, so a failed get skips add and is
    // reported once here.
    if (U_FAILURE(status)) return std::nullopt;
    return parts_->time();
}

std::optional<Date> ZonedCalendar::startOfMonth(Date date) const {
    icu::Calendar* c = parts_->at(date);
    if (!c) return std::nullopt;
    setToStartOfDay(*c);
    c->set(UCAL_DATE, 1);
    return parts_->time();
}

std::optional<Date> ZonedCalendar::addingDays(Date date, int days) const {
    icu::Calendar* c = parts_->at(date);
    if (!c) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    c->add(UCAL_DATE, days, status);
    if (U_FAILURE(status)) return std::nullopt;
    const auto moved = parts_->time();
    // Adding days can carry a date that was in range past kMaxSeconds, so the result is checked
    // again.
    if (!moved || std::fabs(*moved) > kMaxSeconds) return std::nullopt;
    return moved;
}

std::optional<int> ZonedCalendar::wholeDaysBetween(Date from, Date to) const {
    // at() checks only from, so to is checked here.
    if (!std::isfinite(to) || std::fabs(to) > kMaxSeconds) return std::nullopt;
    icu::Calendar* c = parts_->at(from);
    if (!c) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Only complete days from from's time of day are counted: 23:00 on one day to 01:00 on the
    // next gives 0.
    const int days = c->fieldDifference(to * 1000.0, UCAL_DATE, status);
    if (U_FAILURE(status)) return std::nullopt;
    return days;
}

int ZonedCalendar::weekday(Date date) const { return parts_->field(date, UCAL_DAY_OF_WEEK); }

int ZonedCalendar::month(Date date) const {
    icu::Calendar* c = parts_->at(date);
    if (!c) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const int month = c->get(UCAL_MONTH, status);
    // UCAL_MONTH counts from 0, so January's 0 becomes 1.
    return U_SUCCESS(status) ? month + 1 : 0;
}

int ZonedCalendar::firstWeekday() const { return parts_->calendar->getFirstDayOfWeek(); }

std::string ZonedCalendar::monthAbbreviation(Date date) const {
    UErrorCode status = U_ZERO_ERROR;
    // A failed formatter yields the empty string, and so does an out-of-range date in format.
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"MMM"), formattingLocale(parts_->localeID), status);
    if (U_FAILURE(status)) return {};
    return parts_->format(formatter, date);
}

std::string ZonedCalendar::abbreviatedDate(Date date) const {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, formattingLocale(parts_->localeID)));
    if (!formatter) return {};
    return parts_->format(*formatter, date);
}

std::string ZonedCalendar::abbreviatedDateTime(Date date) const {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, formattingLocale(parts_->localeID)));
    if (!formatter) return {};
    return parts_->format(*formatter, date);
}

}  // namespace tolva
