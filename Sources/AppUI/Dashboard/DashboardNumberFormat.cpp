#include "AppUI/Dashboard/DashboardNumberFormat.h"

#include <charconv>
#include <cmath>

namespace tolva::dashboard {

std::string fixed(double value, int decimals) {
    // Wide enough for the largest double written out in full (309 digits) with its decimals.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string formatNumber(double value) {
    if (value >= 1'000'000) return fixed(value / 1'000'000, 1) + "M";
    if (value >= 1'000) return fixed(value / 1'000, 1) + "K";
    if (value == std::round(value)) return fixed(value, 0);
    return fixed(value, 1);
}

std::string formatLatency(double milliseconds) {
    if (milliseconds >= 1'000) return fixed(milliseconds / 1'000, 1) + "s";
    return fixed(milliseconds, 0) + "ms";
}

std::string formatCost(double usd) { return "$" + fixed(usd, usd < 0.01 ? 4 : 2); }

std::string formatPercent(double fraction) { return fixed(fraction * 100, 0) + "%"; }

std::string countLine(std::int64_t count, std::string_view noun) {
    std::string text = std::to_string(count);
    text += ' ';
    text += noun;
    if (count != 1) text += 's';
    return text;
}

}  // namespace tolva::dashboard
