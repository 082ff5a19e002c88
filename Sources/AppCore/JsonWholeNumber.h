#pragma once
// Integers read from JSON: the JSON library's own conversion would truncate 12000.5 silently and
// wrap numbers beyond the 64-bit range, so integer fields are read through this check.
#include <cstdint>
#include <optional>

#include "Platform/Json.h"

namespace tolva {

// The value when it is a JSON number holding a whole number inside the signed 64-bit range
// (12000 and 12000.0 alike); absent for anything else.
std::optional<std::int64_t> jsonWholeInt64(const Json& value);

}  // namespace tolva
