#pragma once
// The desktop's signal colours that the views name beside the theme's tokens ("the system
// orange"), light and dark. QML: SystemColors.orange(Theme.dark).
#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>

namespace tolva {

enum class SystemColor { yellow, orange, red };

QColor systemColor(SystemColor color, bool dark);

class SystemColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QColor yellow(bool dark) const { return systemColor(SystemColor::yellow, dark); }
    Q_INVOKABLE QColor orange(bool dark) const { return systemColor(SystemColor::orange, dark); }
    Q_INVOKABLE QColor red(bool dark) const { return systemColor(SystemColor::red, dark); }
};

}  // namespace tolva
