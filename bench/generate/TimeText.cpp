/*
 * Turns milliseconds since 1970 into UTC calendar texts. civil splits the instant into date and
 * clock fields with integer arithmetic only, and formatted prints those fields through a printf
 * pattern into a 40-byte buffer. The four public functions differ only in their pattern.
 */
#include "TimeText.h"

#include <cstdio>

namespace tolva::bench {
namespace {

struct CivilTime {
    long long year;
    unsigned month, day, hour, minute, second, millis;
};

// Howard Hinnant's days-to-civil algorithm.
CivilTime civil(std::int64_t epochMillis) {
    std::int64_t seconds = epochMillis / 1000;
    auto millis = static_cast<unsigned>(epochMillis % 1000);
    // Whole days since 1970 and the second within that day; hour, minute and second come from the
    // second alone.
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Counts days from a year 0 that begins on 1 March, so a leap day always falls last in its
    // year; 146097 is the number of days in 400 Gregorian years. For 0 ms: 719468 days, era 4, day
    // of era 135080, year of era 369, day of year 306, mp 10, day 1, month 1, year 1970.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    unsigned mp = (5 * dayOfYear + 2) / 153;
    unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February of the following year,
    // which is why the year adds one for months up to 2.
    unsigned month = mp < 10 ? mp + 3 : mp - 9;
    long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(secondOfDay / 3600),
            static_cast<unsigned>(secondOfDay / 60 % 60),
            static_cast<unsigned>(secondOfDay % 60),
            millis};
}

// Every pattern takes the fields in the same order (year, month, day, hour, minute, second,
// milliseconds) and uses a leading part of them; printf ignores the rest.
std::string formatted(std::int64_t epochMillis, const char* pattern) {
    CivilTime t = civil(epochMillis);
    char text[40];
    std::snprintf(text, sizeof text, pattern, t.year, t.month, t.day, t.hour, t.minute, t.second, t.millis);
    return text;
}

}  // namespace

std::string isoTimestamp(std::int64_t epochMillis) {
    return formatted(epochMillis, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ");
}

std::string plainTimestamp(std::int64_t epochMillis) {
    return formatted(epochMillis, "%04lld-%02u-%02u %02u:%02u:%02u");
}

std::string fileNameTimestamp(std::int64_t epochMillis) {
    return formatted(epochMillis, "%04lld-%02u-%02uT%02u-%02u-%02u");
}

std::string datedFolder(std::int64_t epochMillis) { return formatted(epochMillis, "%04lld/%02u/%02u"); }

}  // namespace tolva::bench
