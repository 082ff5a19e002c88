#pragma once
// The symbols the views name (the names follow the platform's symbol names, e.g. "chevron.right")
// and our own drawings of them: 24 × 24 SVG documents in one colour, recoloured when drawn.
#include <optional>
#include <string_view>
#include <vector>

namespace tolva {

// The SVG document of a symbol; absent for a name without a drawing.
std::optional<std::string_view> symbolSVG(std::string_view name);
// Every name with a drawing.
std::vector<std::string_view> symbolNames();

}  // namespace tolva
