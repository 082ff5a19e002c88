#pragma once
// Adaptive grid columns: as many columns of at least `minimum` points, `spacing` apart, as fit
// in `width`; at least one (also for a width, minimum or spacing that is not a finite positive
// number), at most 64. QML: GridColumns.count(width, minimum, spacing).
#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace tolva {

int adaptiveColumnCount(double width, double minimum, double spacing);

class GridColumns : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int count(double width, double minimum, double spacing) const {
        return adaptiveColumnCount(width, minimum, spacing);
    }
};

}  // namespace tolva
