#pragma once
// Pins a locale and time zone for one test and restores the pins every test program starts with.
#include <string>

#include "Platform/Locale.h"

namespace tolva::testing {

class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& localeID, const std::string& timeZoneID = "America/New_York") {
        locale::pinLocaleForTesting(localeID);
        locale::pinTimeZoneForTesting(timeZoneID);
    }
    ~ScopedLocale() {
        locale::pinLocaleForTesting("en_US");
        locale::pinTimeZoneForTesting("America/New_York");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
};

}  // namespace tolva::testing
