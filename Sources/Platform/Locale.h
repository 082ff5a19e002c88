#pragma once
// The user's locale and time zone. They come from the environment (LC_ALL, LC_COLLATE/LC_TIME,
// LANG; TZ) the first time they are asked for; C and POSIX locales stand for the root locale so
// that comparisons stay case-insensitive. Tests pin both so results do not depend on the machine.
#include <memory>
#include <string>

namespace tolva::locale {

// ICU locale identifier in use, e.g. "en_US", or "" for the root locale.
std::string currentLocaleID();
// Olson time-zone identifier in use, e.g. "America/New_York".
std::string currentTimeZoneID();

// Replace the locale / time zone for the rest of the process (tests only). Collators and
// calendars built afterwards use the new values.
void pinLocaleForTesting(const std::string& localeID);
void pinTimeZoneForTesting(const std::string& timeZoneID);

// Changes whenever a pin changes, so caches of collators and calendars know to rebuild.
unsigned generation();

// A value built from the current locale and time zone (a collator, a calendar), held by one thread
// (declare it thread_local) and rebuilt by `make` on first use and after every pin.
template <class T>
class PerThreadCache {
public:
    template <class Make>
    T& get(Make make) {
        const unsigned current = generation();
        if (!value_ || built_ != current) {
            value_ = make();
            built_ = current;
        }
        return *value_;
    }

private:
    unsigned built_ = 0;
    std::unique_ptr<T> value_;
};

}  // namespace tolva::locale
