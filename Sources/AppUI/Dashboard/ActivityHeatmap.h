#pragma once
// The activity heat map's rules: which days it draws (whole weeks, Monday on top), which month
// names stand above which weeks, how dark a day is, how big the cells are for a width, and each
// day's tooltip. Pure functions of the report's days, the range, the current date and a calendar;
// ActivityHeatmapItem paints the result.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppCore/RetroSummary.h"
#include "AppUI/Dashboard/RetroTimeRangeDisplay.h"
#include "Platform/ZonedCalendar.h"

namespace tolva::heatmap {

inline constexpr double kDayLabelGutter = 24;
inline constexpr double kCellSpacing = 3;
inline constexpr double kSmallestCell = 3;
inline constexpr double kLargestCell = 12;
inline constexpr double kMonthRowAllowance = 16;
inline constexpr double kLegendAllowance = 18;
inline constexpr double kMonthLabelInset = 28;  // the month row's leading space
inline constexpr int kLevels = 4;

struct DayCell {
    Date date = 0;  // the start of the day
    std::int64_t count = 0;
    bool isOutsideSelectedRange = false;
    bool operator==(const DayCell&) const = default;
};

struct MonthLabel {
    std::string text;  // the abbreviated month name in the calendar's locale
    int weekIndex = 0;
    bool operator==(const MonthLabel&) const = default;
};

struct Grid {
    std::vector<std::vector<DayCell>> weeks;  // Monday to Sunday; only a calendar failure cuts one short
    std::vector<MonthLabel> monthLabels;
};

// The range as the chart shows it; all time starts at the earliest day of `dailyActivity`.
DateInterval visibleInterval(const std::vector<RetroDailyActivity>& dailyActivity, RetroTimeRange range,
                             Date now, const ZonedCalendar& calendar);

// The weeks from the Monday on or before the interval's first day to the Sunday after its last
// (today), with days outside the interval marked; a month's label stands at the first week whose
// Monday lies inside the interval and in a new month. Two entries on one day add up.
Grid gridData(const std::vector<RetroDailyActivity>& dailyActivity, const DateInterval& interval,
              const ZonedCalendar& calendar);

// The busiest day's count over every entry (drawn or not); 1 when there are none or all are 0.
std::int64_t maxCount(const std::vector<RetroDailyActivity>& dailyActivity);

// −1 outside the range, 0 for no conversations, else 1…4 by quarters of the maximum (a boundary
// belongs to the lower level).
int level(const DayCell& cell, std::int64_t maxCount);
// How strongly a level shows the accent colour: 0 for level 0 and below (drawn otherwise), else
// 0.18 + 0.58 × level ÷ levels.
double levelOpacity(int level, int levels = kLevels);

// The cell size for an available width and a number of weeks (fewer than 1: 12): the width less
// the day-label gutter shared among the weeks and their gaps, clamped to 3…12.
double resolvedCellSize(double availableWidth, int weekCount);
// Seven cells and six gaps plus the month row and legend allowances: 73 (cell 3) to 136 (cell 12).
double chartTotalHeight(double availableWidth, int weekCount);
// The chart's size for a proposed width (none: 10 points); 0 × 0 for a width that is not
// positive and finite, or a height that is not. The chart sizes as for one week when it has none.
struct ChartSize {
    double width = 0;
    double height = 0;
    bool operator==(const ChartSize&) const = default;
};
ChartSize chartSize(std::optional<double> proposedWidth, int weekCount);
// The width the drawing's rules are given: the available width less the gap between the label
// column and the first week, which the cell-size rule does not count, so the weeks end inside it.
double drawingWidth(double availableWidth);
// The width the drawing needs: the label gutter, its gap and the week columns. Wider than the
// available width when the smallest cells do not fit.
double chartContentWidth(double cellSize, int weekCount);

// The left edge of a month label: after the month row's leading space, above its week's column.
double monthLabelX(int weekIndex, double cellSize);

// A month label where it is drawn: its left edge.
struct PlacedMonthLabel {
    std::string text;
    double x = 0;
    bool operator==(const PlacedMonthLabel&) const = default;
};

// The month labels that can be drawn without one running into the next or past `rightEdge`: a
// label that would end past the edge moves left to end at it (the last month, above the last
// weeks); where two would touch, the earlier month (the one the range holds less of) is left out.
// `textWidth` measures a label.
std::vector<PlacedMonthLabel> legibleMonthLabels(const std::vector<MonthLabel>& labels, double cellSize,
                                                 double rightEdge,
                                                 const std::function<double(const std::string&)>& textWidth);

// Where a day's tooltip stands, in the chart's coordinates: centred over the day, moved sideways to
// stay within the part of the chart in view (`visibleLeft`, `visibleWidth` wide; a tooltip wider
// than that starts at its left), and above the day unless that would leave the chart's top, then
// below it. Kept inside the chart, the tooltip never reaches the window's edge, where the window
// would mirror it across the whole (scrolled) chart, far from the day.
struct TooltipOrigin {
    double x = 0;
    double y = 0;
    bool operator==(const TooltipOrigin&) const = default;
};
struct DaySquare {
    double x = 0, y = 0, size = 0;
};
TooltipOrigin tooltipOrigin(const DaySquare& day, double tooltipWidth, double tooltipHeight,
                            double visibleLeft, double visibleWidth);

// "3 conversations on Jan 5, 2025"; empty outside the range.
std::string tooltip(const DayCell& cell, const ZonedCalendar& calendar);

}  // namespace tolva::heatmap
