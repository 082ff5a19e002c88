#include "Platform/Numbers.h"

#include <locale.h>
#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tolva::numbers {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

// Digits with an optional fraction (at least one digit on either side of the point), then an
// optional exponent with at least one digit. Hexadecimal and blanks are not part of it.
bool isDecimalNumeral(std::string_view text) {
    std::size_t i = skipDigits(text, 0);
    std::size_t digitCount = i;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionEnd = skipDigits(text, i + 1);
        digitCount += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (digitCount == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentEnd = skipDigits(text, i);
        if (exponentEnd == i) return false;
        i = exponentEnd;
    }
    return i == text.size();
}

bool equalsIgnoringCase(std::string_view text, const char* word) {
    const std::string_view expected(word);
    return text.size() == expected.size() && strncasecmp(text.data(), word, text.size()) == 0;
}

// strtod in the C locale, whatever locale the process has set; it gives ±HUGE_VAL on overflow.
double strtodC(const std::string& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text.c_str(), nullptr, cLocale);
}

constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (equalsIgnoringCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (!isDecimalNumeral(body)) return std::nullopt;
    return strtodC(std::string(text));
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    std::string_view digits = text;
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);  // from_chars takes "-" but not "+"
    const std::size_t firstDigit = !plus && !digits.empty() && digits.front() == '-' ? 1 : 0;
    if (digits.size() <= firstDigit || !isDigit(digits[firstDigit])) return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> truncatedInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    // -2^63 is representable; 2^63 is the first double above the range.
    if (whole < -kTwoTo63 || whole >= kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> exactInt64(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    return truncatedInt64(value);
}

std::string shortestText(double value, bool wholeWithPointZero) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of the extreme doubles needs a little over 320 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (wholeWithPointZero && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace tolva::numbers
