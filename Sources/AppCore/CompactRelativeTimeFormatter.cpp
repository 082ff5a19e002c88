#include "AppCore/CompactRelativeTimeFormatter.h"

#include <array>
#include <cstdint>

#include "Platform/Numbers.h"

namespace tolva::CompactRelativeTimeFormatter {
namespace {

struct Unit {
    std::int64_t upTo;     // largest whole-second age written in this unit
    std::int64_t seconds;  // length of the unit
    const char* suffix;
};

constexpr std::int64_t kDay = 86400;

constexpr std::array<Unit, 5> kUnits = {{
    {3599, 60, "m"},
    {86399, 3600, "h"},
    {604799, kDay, "d"},
    {2591999, 7 * kDay, "w"},
    {31535999, 30 * kDay, "mo"},
}};

}  // namespace

std::string string(Date since, Date relativeTo) {
    // A date from a damaged source can make the age NaN, infinite or too large for an integer;
    // such an age must never reach an integer conversion, so it reads like a fresh one.
    auto seconds = numbers::truncatedInt64(relativeTo - since);
    if (!seconds || *seconds <= 59) return "now";
    for (const Unit& unit : kUnits) {
        if (*seconds <= unit.upTo) return std::to_string(*seconds / unit.seconds) + unit.suffix;
    }
    return std::to_string(*seconds / (365 * kDay)) + "y";
}

}  // namespace tolva::CompactRelativeTimeFormatter
