#pragma once
// Token counts that a tool records under names of its own, written under the names the usage
// figures are drawn from ("input_tokens", "output_tokens", "total_tokens"; input read from a cache
// under a name holding "input" and "tokens"), for a message's metadata.
#include <initializer_list>
#include <string_view>

#include "Platform/Json.h"

namespace tolva::TokenFigures {

// Sets `figures[name]` to the sum of the numbers `usage` holds under `keys`; leaves it unset when
// `usage` is no object or holds none of them as a number.
void add(Json& figures, std::string_view name, const Json* usage,
         std::initializer_list<std::string_view> keys);

}  // namespace tolva::TokenFigures
