#pragma once
// The heat map of the current report and range, computed once per change and shared with the item
// that paints it (ActivityHeatmapItem), with the calendar its tooltips are written in.
#include <QObject>
#include <optional>

#include "AppUI/Dashboard/ActivityHeatmap.h"

namespace tolva {

class ActivityHeatmapData : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void update(heatmap::Grid grid, std::int64_t maxCount, ZonedCalendar calendar);

    const heatmap::Grid& grid() const { return grid_; }
    std::int64_t maxCount() const { return maxCount_; }
    // The drawn weeks, at least 1 for sizing.
    int weekCount() const;
    // The tooltip of a day; empty outside the grid or the range.
    std::string tooltip(int week, int day) const;

signals:
    void changed();

private:
    heatmap::Grid grid_;
    std::int64_t maxCount_ = 1;
    std::optional<ZonedCalendar> calendar_;
};

}  // namespace tolva
