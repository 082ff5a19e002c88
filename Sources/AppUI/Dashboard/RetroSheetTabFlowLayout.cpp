#include "AppUI/Dashboard/RetroSheetTabFlowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolva {

FlowLayout RetroSheetTabFlowLayout::computeLayout(std::optional<double> maxWidth,
                                                  const std::vector<FlowSize>& chips) const {
    FlowLayout layout;
    if (chips.empty()) return layout;
    const double limit = maxWidth.value_or(std::numeric_limits<double>::infinity());
    const bool bounded = std::isfinite(limit);
    double x = 0, y = 0, rowHeight = 0, widest = 0;
    for (const FlowSize& chip : chips) {
        // Strict: a chip that ends exactly at the limit stays on its row.
        if (x > 0 && bounded && limit < x + chip.width) {
            y += rowHeight + verticalSpacing;
            x = 0;
            rowHeight = 0;
        }
        layout.frames.push_back({x, y, chip.width, chip.height});
        rowHeight = std::max(rowHeight, chip.height);
        widest = std::max(widest, x + chip.width);
        x += chip.width + horizontalSpacing;
    }
    layout.size = {maxWidth && !std::isinf(*maxWidth) ? *maxWidth : widest, y + rowHeight};
    return layout;
}

}  // namespace tolva
