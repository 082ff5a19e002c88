/*
 * Reads a JSON number as a signed 64-bit integer by its stored kind: unsigned, signed or floating.
 * Strings, booleans and other values give nothing.
 */
#include "AppCore/JsonWholeNumber.h"

#include <limits>

#include "Platform/Numbers.h"

namespace tolva {

std::optional<std::int64_t> jsonWholeInt64(const Json& value) {
    if (value.is_number_unsigned()) {
        auto unsignedValue = value.get<std::uint64_t>();
        // An unsigned value above the int64 maximum would wrap when cast, so it gives nothing.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return numbers::exactInt64(value.get<double>());
    return std::nullopt;
}

}  // namespace tolva
