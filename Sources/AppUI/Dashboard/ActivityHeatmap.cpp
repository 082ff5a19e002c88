#include "AppUI/Dashboard/ActivityHeatmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "AppUI/Dashboard/DashboardNumberFormat.h"

namespace tolva::heatmap {
namespace {

constexpr int kMonday = 2;
constexpr int kSunday = 1;
constexpr double kUnboundedWidth = 10;

}  // namespace

DateInterval visibleInterval(const std::vector<RetroDailyActivity>& dailyActivity, RetroTimeRange range,
                             Date now, const ZonedCalendar& calendar) {
    std::optional<Date> earliest;
    for (const auto& day : dailyActivity) {
        if (std::isfinite(day.date) && (!earliest || day.date < *earliest)) earliest = day.date;
    }
    return displayDateInterval(range, now, calendar, earliest);
}

Grid gridData(const std::vector<RetroDailyActivity>& dailyActivity, const DateInterval& interval,
              const ZonedCalendar& calendar) {
    Grid grid;
    const auto firstDay = calendar.startOfDay(interval.start);
    if (!firstDay) return grid;
    const auto yesterdayOfEnd = calendar.addingDays(interval.end, -1);
    const Date lastDay = (yesterdayOfEnd ? calendar.startOfDay(*yesterdayOfEnd) : std::nullopt)
                             .value_or(calendar.startOfDay(interval.end).value_or(interval.end));
    const int weekday = calendar.weekday(*firstDay);
    const auto gridStart = calendar.addingDays(*firstDay, weekday == kSunday ? -6 : kMonday - weekday);
    if (!gridStart) return grid;

    std::map<Date, std::int64_t> counts;
    for (const auto& day : dailyActivity) {
        if (const auto start = calendar.startOfDay(day.date)) counts[*start] += day.conversationCount;
    }

    int lastLabelledMonth = -1;
    std::optional<Date> cursor = gridStart;
    while (cursor && *cursor <= lastDay) {
        std::vector<DayCell> week;
        week.reserve(7);
        for (int i = 0; i < 7 && cursor; ++i) {
            const Date day = *cursor;
            const bool outside = day < *firstDay || day > lastDay;
            std::int64_t count = 0;
            if (!outside) {
                const auto found = counts.find(day);
                if (found != counts.end()) count = found->second;
            }
            week.push_back({day, count, outside});
            if (!outside && calendar.weekday(day) == kMonday) {
                const int month = calendar.month(day);
                if (month != lastLabelledMonth) {
                    grid.monthLabels.push_back(
                        {calendar.monthAbbreviation(day), static_cast<int>(grid.weeks.size())});
                    lastLabelledMonth = month;
                }
            }
            // The day's start again: a day whose midnight daylight saving skips starts later.
            const auto next = calendar.addingDays(day, 1);
            cursor = next ? calendar.startOfDay(*next) : std::nullopt;
        }
        grid.weeks.push_back(std::move(week));
    }
    return grid;
}

std::int64_t maxCount(const std::vector<RetroDailyActivity>& dailyActivity) {
    std::int64_t most = 1;
    for (const auto& day : dailyActivity) most = std::max(most, day.conversationCount);
    return most;
}

int level(const DayCell& cell, std::int64_t maxCount) {
    if (cell.isOutsideSelectedRange) return -1;
    if (cell.count <= 0) return 0;
    const double ratio =
        static_cast<double>(cell.count) / static_cast<double>(std::max<std::int64_t>(maxCount, 1));
    if (ratio <= 0.25) return 1;
    if (ratio <= 0.5) return 2;
    if (ratio <= 0.75) return 3;
    return 4;
}

double levelOpacity(int level, int levels) {
    if (level <= 0 || levels <= 0) return 0;
    return 0.18 + 0.58 * static_cast<double>(level) / static_cast<double>(levels);
}

double resolvedCellSize(double availableWidth, int weekCount) {
    if (weekCount < 1) return kLargestCell;
    const double usable = availableWidth <= 1 ? 0 : std::max(availableWidth - kDayLabelGutter, 0.0);
    const double cell = (usable - (weekCount - 1) * kCellSpacing) / weekCount;
    if (std::isnan(cell)) return kSmallestCell;
    return std::clamp(cell, kSmallestCell, kLargestCell);
}

double chartTotalHeight(double availableWidth, int weekCount) {
    if (weekCount < 1) return 136;
    const double cell = resolvedCellSize(availableWidth, weekCount);
    return (cell + kCellSpacing) * 7 - kCellSpacing + kMonthRowAllowance + kLegendAllowance;
}

ChartSize chartSize(std::optional<double> proposedWidth, int weekCount) {
    const double width = proposedWidth.value_or(kUnboundedWidth);
    if (!(width > 0) || !std::isfinite(width)) return {};
    const double height = chartTotalHeight(width, std::max(weekCount, 1));
    if (!(height > 0) || !std::isfinite(height)) return {};
    return {width, height};
}

double drawingWidth(double availableWidth) { return availableWidth - kCellSpacing; }

double chartContentWidth(double cellSize, int weekCount) {
    return kDayLabelGutter + kCellSpacing + std::max(weekCount, 0) * (cellSize + kCellSpacing) - kCellSpacing;
}

TooltipOrigin tooltipOrigin(const DaySquare& day, double tooltipWidth, double tooltipHeight,
                            double visibleLeft, double visibleWidth) {
    constexpr double kGap = 4;  // between the day and its tooltip
    const double centred = day.x + (day.size - tooltipWidth) / 2;
    const double x = std::max(visibleLeft, std::min(centred, visibleLeft + visibleWidth - tooltipWidth));
    const double above = day.y - kGap - tooltipHeight;
    return {x, above >= 0 ? above : day.y + day.size + kGap};
}

double monthLabelX(int weekIndex, double cellSize) {
    return kMonthLabelInset + weekIndex * (cellSize + kCellSpacing);
}

std::vector<PlacedMonthLabel> legibleMonthLabels(const std::vector<MonthLabel>& labels, double cellSize,
                                                 double rightEdge,
                                                 const std::function<double(const std::string&)>& textWidth) {
    constexpr double kGap = 2;
    std::vector<PlacedMonthLabel> kept;
    double nextStart = std::numeric_limits<double>::infinity();
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        const double width = textWidth(label->text);
        const double start = std::min(monthLabelX(label->weekIndex, cellSize), rightEdge - width);
        if (start < 0 || start + width + kGap > nextStart) continue;
        kept.insert(kept.begin(), {label->text, start});
        nextStart = start;
    }
    return kept;
}

std::string tooltip(const DayCell& cell, const ZonedCalendar& calendar) {
    if (cell.isOutsideSelectedRange) return {};
    return dashboard::countLine(cell.count, "conversation") + " on " + calendar.abbreviatedDate(cell.date);
}

}  // namespace tolva::heatmap
