/*
 * Resolves the process's locale and time zone IDs from the environment once, lazily, falling back
 * to ICU's host time zone, and keeps them behind a mutex. Tests may pin either ID; each pin bumps
 * an atomic generation, which callers can compare against an earlier value to notice the change
 * without taking the lock.
 */
#include "Platform/Locale.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace tolva::locale {
namespace {

std::mutex mutex;
// Starts at 1 and goes up by one with each pin.
std::atomic<unsigned> currentGeneration{1};
bool resolved = false;
std::string localeID;
std::string timeZoneID;

const char* firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

// "de_DE.UTF-8@euro" → "de_DE"; C and POSIX stand for the root locale, whose collation is
// case-insensitive at secondary strength (ICU's en_US_POSIX is not).
std::string localeFromEnvironment() {
    // The first of these that is set and not empty wins, so LC_ALL overrides LC_COLLATE and LANG.
    const char* value = firstSet({"LC_ALL", "LC_COLLATE", "LANG"});
    if (!value) return "";
    std::string text(value);
    if (auto cut = text.find_first_of(".@"); cut != std::string::npos) text.resize(cut);
    if (text == "C" || text == "POSIX") return "";
    return text;
}

std::string timeZoneFromEnvironment() {
    const char* value = std::getenv("TZ");
    std::string text = value ? value : "";
    // A leading colon, as in ":Europe/Paris", is dropped.
    if (!text.empty() && text.front() == ':') text.erase(0, 1);
    if (!text.empty()) return text;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    zone->getID(id);
    std::string utf8;
    id.toUTF8String(utf8);
    return utf8;
}

void resolveLocked() {
    if (resolved) return;
    localeID = localeFromEnvironment();
    timeZoneID = timeZoneFromEnvironment();
    resolved = true;
}

}  // namespace

std::string currentLocaleID() {
    std::lock_guard lock(mutex);
    resolveLocked();
    return localeID;
}

std::string currentTimeZoneID() {
    std::lock_guard lock(mutex);
    resolveLocked();
    return timeZoneID;
}

void pinLocaleForTesting(const std::string& id) {
    std::lock_guard lock(mutex);
    // Resolved first, so that a later lazy resolve cannot overwrite the pinned value.
    resolveLocked();
    localeID = id;
    ++currentGeneration;
}

void pinTimeZoneForTesting(const std::string& id) {
    std::lock_guard lock(mutex);
    resolveLocked();
    timeZoneID = id;
    ++currentGeneration;
}

unsigned generation() { return currentGeneration.load(); }

}  // namespace tolva::locale
