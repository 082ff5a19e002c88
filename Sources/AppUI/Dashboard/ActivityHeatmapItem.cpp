#include "AppUI/Dashboard/ActivityHeatmapItem.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace tolva {
namespace {

constexpr double kRowGap = 4;  // between the month row, the grid and the legend
constexpr double kMonthRowHeight = heatmap::kMonthRowAllowance - kRowGap;
constexpr double kLegendGap = 4;
constexpr double kCornerRadius = 2;
constexpr int kLabelPixelSize = 9;
// Monday on top; only every other weekday is named.
constexpr std::array<const char*, 7> kDayLabels = {"Mon", "", "Wed", "", "Fri", "", "Sun"};

QFont labelFont() {
    QFont font;
    font.setPixelSize(kLabelPixelSize);
    return font;
}

double gridTop() { return heatmap::kMonthRowAllowance; }

double weekLeft(int week, double cell) {
    return heatmap::kDayLabelGutter + heatmap::kCellSpacing + week * (cell + heatmap::kCellSpacing);
}

}  // namespace

ActivityHeatmapItem::ActivityHeatmapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptHoverEvents(true);
    setAntialiasing(true);
    connect(this, &ActivityHeatmapItem::colorsChanged, this, [this] { update(); });
    relayout();
}

void ActivityHeatmapItem::setHeatmap(ActivityHeatmapData* heatmap) {
    if (heatmap == heatmap_) return;
    if (heatmap_) disconnect(heatmap_, nullptr, this, nullptr);
    heatmap_ = heatmap;
    if (heatmap_) connect(heatmap_, &ActivityHeatmapData::changed, this, &ActivityHeatmapItem::relayout);
    emit heatmapChanged();
    relayout();
}

void ActivityHeatmapItem::setAvailableWidth(double width) {
    if (width == availableWidth_) return;
    availableWidth_ = width;
    relayout();
}

double ActivityHeatmapItem::cellSize() const {
    return heatmap::resolvedCellSize(heatmap::drawingWidth(availableWidth_),
                                     heatmap_ ? heatmap_->weekCount() : 1);
}

void ActivityHeatmapItem::relayout() {
    const int weeks = heatmap_ ? heatmap_->weekCount() : 1;
    const heatmap::ChartSize size = heatmap::chartSize(heatmap::drawingWidth(availableWidth_), weeks);
    const int drawnWeeks = heatmap_ ? static_cast<int>(heatmap_->grid().weeks.size()) : 0;
    setImplicitWidth(std::max(availableWidth_, heatmap::chartContentWidth(cellSize(), drawnWeeks)));
    setImplicitHeight(size.height);
    emit geometryInputsChanged();
    setHoveredDay({}, {});
    update();
}

QColor ActivityHeatmapItem::levelColor(int level) const {
    if (level < 0) return Qt::transparent;
    if (level == 0) return emptyColor_;
    QColor color = accentColor_;
    color.setAlphaF(static_cast<float>(heatmap::levelOpacity(level)));
    return color;
}

QPoint ActivityHeatmapItem::dayAt(QPointF point) const {
    if (!heatmap_) return {-1, -1};
    const double cell = cellSize(), pitch = cell + heatmap::kCellSpacing;
    const double x = point.x() - weekLeft(0, cell), y = point.y() - gridTop();
    if (x < 0 || y < 0) return {-1, -1};
    const int week = static_cast<int>(x / pitch), day = static_cast<int>(y / pitch);
    // The gaps between squares belong to no day.
    if (x - week * pitch > cell || y - day * pitch > cell || day > 6) return {-1, -1};
    if (week >= static_cast<int>(heatmap_->grid().weeks.size())) return {-1, -1};
    return {week, day};
}

QRectF ActivityHeatmapItem::dayRect(QPoint day) const {
    const double cell = cellSize();
    return {weekLeft(day.x(), cell), gridTop() + day.y() * (cell + heatmap::kCellSpacing), cell, cell};
}

QPointF ActivityHeatmapItem::tooltipPosition(QRectF day, QSizeF tooltip, double visibleLeft,
                                             double visibleWidth) {
    const auto origin = heatmap::tooltipOrigin({day.x(), day.y(), day.width()}, tooltip.width(),
                                               tooltip.height(), visibleLeft, visibleWidth);
    return {origin.x, origin.y};
}

void ActivityHeatmapItem::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(labelFont());
    const double cell = cellSize(), pitch = cell + heatmap::kCellSpacing;

    painter->setPen(labelColor_);
    if (heatmap_) {
        const QFontMetricsF labelMetrics(labelFont());
        const auto width = [&](const std::string& text) {
            return labelMetrics.horizontalAdvance(QString::fromStdString(text));
        };
        for (const auto& label :
             heatmap::legibleMonthLabels(heatmap_->grid().monthLabels, cell, this->width(), width)) {
            const QRectF box(label.x, 0, 200, kMonthRowHeight);
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(label.text));
        }
    }
    for (int day = 0; day < 7; ++day) {
        const QRectF box(0, gridTop() + day * pitch - kLabelPixelSize, heatmap::kDayLabelGutter,
                         cell + 2 * kLabelPixelSize);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(kDayLabels[day]));
    }

    painter->setPen(Qt::NoPen);
    const auto square = [&](double x, double y, const QColor& color) {
        if (color.alpha() == 0) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, cell, cell), kCornerRadius, kCornerRadius);
        painter->fillPath(path, color);
    };
    if (heatmap_) {
        const auto& weeks = heatmap_->grid().weeks;
        for (std::size_t week = 0; week < weeks.size(); ++week) {
            for (std::size_t day = 0; day < weeks[week].size(); ++day) {
                const int level = heatmap::level(weeks[week][day], heatmap_->maxCount());
                square(weekLeft(static_cast<int>(week), cell), gridTop() + static_cast<double>(day) * pitch,
                       levelColor(level));
            }
        }
    }

    // The legend, right-aligned under the grid: "Less", the five levels, "More".
    const double legendTop = gridTop() + 7 * pitch - heatmap::kCellSpacing + kLegendGap;
    const double legendHeight = height() - legendTop;
    const QFontMetricsF metrics(labelFont());
    const double more = metrics.horizontalAdvance(QStringLiteral("More"));
    const double less = metrics.horizontalAdvance(QStringLiteral("Less"));
    double x = width() - more;
    painter->setPen(labelColor_);
    painter->drawText(QRectF(x, legendTop, more, legendHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("More"));
    painter->setPen(Qt::NoPen);
    for (int level = heatmap::kLevels; level >= 0; --level) {
        x -= kLegendGap + cell;
        square(x, legendTop + (legendHeight - cell) / 2, levelColor(level));
    }
    x -= kLegendGap + less;
    painter->setPen(labelColor_);
    painter->drawText(QRectF(x, legendTop, less, legendHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Less"));
}

void ActivityHeatmapItem::hoverMoveEvent(QHoverEvent* event) {
    const QPoint day = dayAt(event->position());
    const QString tooltip =
        heatmap_ && day.x() >= 0 ? QString::fromStdString(heatmap_->tooltip(day.x(), day.y())) : QString();
    setHoveredDay(tooltip, tooltip.isEmpty() ? QRectF() : dayRect(day));
}

void ActivityHeatmapItem::hoverLeaveEvent(QHoverEvent*) { setHoveredDay({}, {}); }

void ActivityHeatmapItem::setHoveredDay(const QString& tooltip, const QRectF& rect) {
    if (tooltip == hoveredTooltip_ && rect == hoveredDayRect_) return;
    hoveredTooltip_ = tooltip;
    hoveredDayRect_ = rect;
    emit hoveredTooltipChanged();
}

}  // namespace tolva
