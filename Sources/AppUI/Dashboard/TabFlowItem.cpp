/*
 * Drives the tab bar's QML item. Changes to spacing, to the children, to a child's implicit size
 * or visibility, or to the item's width each call polish(), and Qt then runs updatePolish once
 * before the next frame. updatePolish collects the visible chips, lays them out with
 * RetroSheetTabFlowLayout at the item's width, and sets each chip's frame and the item's implicit
 * height.
 */
#include "AppUI/Dashboard/TabFlowItem.h"

namespace tolva {

TabFlowItem::TabFlowItem(QQuickItem* parent) : QQuickItem(parent) {}

void TabFlowItem::setHorizontalSpacing(double spacing) {
    layout_.horizontalSpacing = spacing;
    emit spacingChanged();
    polish();
}

void TabFlowItem::setVerticalSpacing(double spacing) {
    layout_.verticalSpacing = spacing;
    emit spacingChanged();
    polish();
}

void TabFlowItem::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange && value.item) {
        // A chip whose text or badge changes size lays the bar out again.
        for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged,
                            &QQuickItem::visibleChanged}) {
            // polish only schedules, so several of these signals in one frame still give one
            // layout pass.
            connect(value.item, signal, this, &QQuickItem::polish);
        }
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, value);
}

void TabFlowItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width enters the layout, so a change of height alone needs no new pass, including
    // one caused by setImplicitHeight below.
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void TabFlowItem::updatePolish() {
    std::vector<QQuickItem*> chips;
    std::vector<FlowSize> sizes;
    for (QQuickItem* child : childItems()) {
        // A Repeater that makes the chips is a child too, but no chip.
        if (!child->isVisible() || child->inherits("QQuickRepeater")) continue;
        chips.push_back(child);
        sizes.push_back({child->implicitWidth(), child->implicitHeight()});
    }
    // chips and sizes are filled together, so frames[i] belongs to chips[i].
    const FlowLayout result = layout_.computeLayout(width(), sizes);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const FlowFrame& frame = result.frames[i];
        chips[i]->setPosition({frame.x, frame.y});
        chips[i]->setSize({frame.width, frame.height});
    }
    // Only the height is set; the width is the layout's input and stays the parent's to give.
    setImplicitHeight(result.size.height);
}

}  // namespace tolva
