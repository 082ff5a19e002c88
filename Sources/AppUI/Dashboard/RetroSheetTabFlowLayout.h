#pragma once
// The tab bar's wrapping rule: chips left to right at their ideal sizes, a new row whenever the
// next chip would pass the width. A chip never wraps while its row is empty (a chip wider than the
// width overflows alone); rows share their top edge and the next row starts below the tallest chip.
#include <optional>
#include <vector>

namespace tolva {

struct FlowSize {
    double width = 0;
    double height = 0;
    bool operator==(const FlowSize&) const = default;
};

struct FlowFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const FlowFrame&) const = default;
};

struct FlowLayout {
    FlowSize size;                  // the full `maxWidth` when one is given, else the widest row
    std::vector<FlowFrame> frames;  // one per chip, in order, top-left origin
};

struct RetroSheetTabFlowLayout {
    double horizontalSpacing = 8;
    double verticalSpacing = 8;

    // No width (or an infinite one) puts every chip on one row.
    FlowLayout computeLayout(std::optional<double> maxWidth, const std::vector<FlowSize>& chips) const;
};

}  // namespace tolva
