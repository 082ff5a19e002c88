#include "AppUI/Theme/GridColumns.h"

#include <algorithm>
#include <cmath>

namespace tolva {

int adaptiveColumnCount(double width, double minimum, double spacing) {
    if (!(minimum > 0) || !std::isfinite(width) || !std::isfinite(spacing)) return 1;
    const double columns = std::floor((width + spacing) / (minimum + spacing));
    return columns >= 1 ? static_cast<int>(std::min(columns, 64.0)) : 1;
}

}  // namespace tolva
