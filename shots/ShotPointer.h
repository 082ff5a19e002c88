#pragma once
// The pointer of a picture (QML context property `pointer`): a screen's script rests it over an
// item, as a user's mouse would, for what shows only under the pointer (a tooltip).
#include <QObject>
#include <QPointer>

class QQuickItem;

namespace tolva::shots {

class ShotPointer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Rests the pointer over the newest day of an activity heat map (the last column's last day
    // in the range); false when the item is no heat map or has no such day.
    Q_INVOKABLE bool hoverNewestDay(QQuickItem* chart);
};

}  // namespace tolva::shots
