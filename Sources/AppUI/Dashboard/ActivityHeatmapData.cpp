#include "AppUI/Dashboard/ActivityHeatmapData.h"

#include <algorithm>

namespace tolva {

void ActivityHeatmapData::update(heatmap::Grid grid, std::int64_t maxCount, ZonedCalendar calendar) {
    grid_ = std::move(grid);
    maxCount_ = maxCount;
    calendar_ = std::move(calendar);
    emit changed();
}

int ActivityHeatmapData::weekCount() const { return std::max(static_cast<int>(grid_.weeks.size()), 1); }

std::string ActivityHeatmapData::tooltip(int week, int day) const {
    if (!calendar_ || week < 0 || day < 0 || week >= static_cast<int>(grid_.weeks.size())) return {};
    const auto& cells = grid_.weeks[static_cast<std::size_t>(week)];
    if (day >= static_cast<int>(cells.size())) return {};
    return heatmap::tooltip(cells[static_cast<std::size_t>(day)], *calendar_);
}

}  // namespace tolva
