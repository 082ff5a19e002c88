#pragma once
// The tab bar's container (QML: TabFlow): places its visible children at their implicit sizes by
// RetroSheetTabFlowLayout for its own width, and takes the height that needs.
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

#include "AppUI/Dashboard/RetroSheetTabFlowLayout.h"

namespace tolva {

class TabFlowItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TabFlow)
    Q_PROPERTY(
        double horizontalSpacing READ horizontalSpacing WRITE setHorizontalSpacing NOTIFY spacingChanged)
    Q_PROPERTY(double verticalSpacing READ verticalSpacing WRITE setVerticalSpacing NOTIFY spacingChanged)

public:
    explicit TabFlowItem(QQuickItem* parent = nullptr);

    double horizontalSpacing() const { return layout_.horizontalSpacing; }
    double verticalSpacing() const { return layout_.verticalSpacing; }
    void setHorizontalSpacing(double spacing);
    void setVerticalSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    RetroSheetTabFlowLayout layout_;
};

}  // namespace tolva
