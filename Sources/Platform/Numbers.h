#pragma once
// Number text in the C locale, whatever the process locale, and safe conversions between doubles
// and integers (casting a NaN or out-of-range double is undefined behaviour, so nothing here casts
// without checking).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::numbers {

// The whole text as a double: optional sign, decimal digits with optional fraction and exponent,
// "inf"/"infinity"/"nan" in any case; no leading or trailing blank. Overflow gives ±infinity.
std::optional<double> parseDouble(std::string_view text);
// The whole text as a signed 64-bit integer: optional "+" or "-", decimal digits only, in range.
std::optional<std::int64_t> parseInt64(std::string_view text);

// The value truncated toward zero, absent when it is NaN, infinite or outside the 64-bit range.
std::optional<std::int64_t> truncatedInt64(double value);
// The value when it is a whole number inside the 64-bit range.
std::optional<std::int64_t> exactInt64(double value);

// Shortest text that reads back as the same double, in fixed notation ("0.1", "300", 1e-07 as
// "0.0000001"). Whole values get no fraction unless `wholeWithPointZero` asks for "300.0".
// Non-finite values give "nan", "inf" or "-inf".
std::string shortestText(double value, bool wholeWithPointZero = false);

}  // namespace tolva::numbers
