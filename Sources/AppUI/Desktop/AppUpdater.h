#pragma once
// The "Check for Updates…" command. Tolva is updated by the system's packages: no update feed is
// configured and no update framework is linked, so the menu never holds the command and nothing
// is ever downloaded or run. The menu already asks `hasUpdater`, so a build that brings an updater
// changes this class only.
#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace tolva {

class AppUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the updater.")
    // Whether the menu holds the command at all; fixed for the life of the process.
    Q_PROPERTY(bool hasUpdater READ hasUpdater CONSTANT)
    // Whether a check may start now.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)

public:
    using QObject::QObject;

    bool hasUpdater() const { return false; }
    bool canCheckForUpdates() const { return false; }
    // Nothing to ask without an updater.
    Q_INVOKABLE void checkForUpdates() {}
};

}  // namespace tolva
