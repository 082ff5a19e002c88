#include "ShotPointer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

#include "AppUI/Dashboard/ActivityHeatmapItem.h"

namespace tolva::shots {

bool ShotPointer::hoverNewestDay(QQuickItem* chart) {
    auto* heatmap = qobject_cast<ActivityHeatmapItem*>(chart);
    if (!heatmap || !heatmap->heatmap() || !heatmap->window()) return false;
    const int week = static_cast<int>(heatmap->heatmap()->grid().weeks.size()) - 1;
    for (int day = 6; week >= 0 && day >= 0; --day) {
        if (heatmap->heatmap()->tooltip(week, day).empty()) continue;  // after today
        const QPointF at = heatmap->mapToScene(heatmap->dayRect({week, day}).center());
        QMouseEvent move(QEvent::MouseMove, at, at, heatmap->window()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(heatmap->window(), &move);
        return true;
    }
    return false;
}

}  // namespace tolva::shots
