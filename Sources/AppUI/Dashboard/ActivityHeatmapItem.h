#pragma once
// The activity heat map as one painted item (QML: ActivityHeatmap): month names, weekday labels,
// a square per day shaded by its level, and the "Less"/"More" legend, laid out by the rules of
// ActivityHeatmap.h for `availableWidth`. Its height follows the cell size; when even the smallest
// cells do not fit, the item is wider than `availableWidth` (its container scrolls it). Hovering a
// day puts its tooltip in `hoveredTooltip` and its square in `hoveredDayRect`, where the view shows
// the tooltip.
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>

#include "AppUI/Dashboard/ActivityHeatmapData.h"

namespace tolva {

class ActivityHeatmapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ActivityHeatmap)
    Q_PROPERTY(tolva::ActivityHeatmapData* heatmap READ heatmap WRITE setHeatmap NOTIFY heatmapChanged)
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY geometryInputsChanged)
    Q_PROPERTY(QColor accentColor MEMBER accentColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor emptyColor MEMBER emptyColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor labelColor MEMBER labelColor_ NOTIFY colorsChanged)
    Q_PROPERTY(double cellSize READ cellSize NOTIFY geometryInputsChanged)
    Q_PROPERTY(QString hoveredTooltip READ hoveredTooltip NOTIFY hoveredTooltipChanged)
    // The hovered day's square in the item's coordinates; empty while no day is hovered.
    Q_PROPERTY(QRectF hoveredDayRect READ hoveredDayRect NOTIFY hoveredTooltipChanged)

public:
    explicit ActivityHeatmapItem(QQuickItem* parent = nullptr);

    ActivityHeatmapData* heatmap() const { return heatmap_; }
    void setHeatmap(ActivityHeatmapData* heatmap);
    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double width);
    double cellSize() const;
    QString hoveredTooltip() const { return hoveredTooltip_; }
    QRectF hoveredDayRect() const { return hoveredDayRect_; }

    // The day under a point of the item as (week, day); (-1, -1) when none.
    QPoint dayAt(QPointF point) const;
    // The square of a day (week, day) in the item's coordinates.
    QRectF dayRect(QPoint day) const;
    // Where the tooltip of a day's square stands, in the item's coordinates, while the part of the
    // item from `visibleLeft`, `visibleWidth` wide, is in view (heatmap::tooltipOrigin).
    Q_INVOKABLE static QPointF tooltipPosition(QRectF day, QSizeF tooltip, double visibleLeft,
                                               double visibleWidth);
    void paint(QPainter* painter) override;

signals:
    void heatmapChanged();
    void geometryInputsChanged();
    void colorsChanged();
    void hoveredTooltipChanged();

protected:
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void relayout();
    void setHoveredDay(const QString& tooltip, const QRectF& rect);
    QColor levelColor(int level) const;

    QPointer<ActivityHeatmapData> heatmap_;
    double availableWidth_ = 0;
    QColor accentColor_{88, 114, 154};
    QColor emptyColor_{233, 237, 243};
    QColor labelColor_{82, 95, 117};
    QString hoveredTooltip_;
    QRectF hoveredDayRect_;
};

}  // namespace tolva
