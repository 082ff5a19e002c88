#pragma once
// The display rules of WindowDisplayRules.h for the views (QML singleton: WindowRules). Colours
// come back as theme token names, empty for the clear colour; a view draws them with
// `token ? Theme[token] : "transparent"`, so it follows light and dark.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include "AppUI/AppModel.h"
#include "AppUI/Theme/WindowDisplayRules.h"

namespace tolva {

class WindowRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The main window's first and smallest sizes (MainWindowMetrics).
    Q_PROPERTY(double firstWindowWidth READ firstWindowWidth CONSTANT)
    Q_PROPERTY(double firstWindowHeight READ firstWindowHeight CONSTANT)
    Q_PROPERTY(double minimumWindowWidth READ minimumWindowWidth CONSTANT)
    Q_PROPERTY(double minimumWindowHeight READ minimumWindowHeight CONSTANT)

public:
    using QObject::QObject;

    // --- Window size ---
    static double firstWindowWidth() { return MainWindowMetrics::firstWidth; }
    static double firstWindowHeight() { return MainWindowMetrics::firstHeight; }
    static double minimumWindowWidth() { return MainWindowMetrics::minimumWidth; }
    static double minimumWindowHeight() { return MainWindowMetrics::minimumHeight; }

    // --- Sidebar width ---
    Q_INVOKABLE static double clampSidebarWidth(double width);
    // The new width, or undefined when the report changes nothing.
    Q_INVOKABLE static QVariant observedSidebarWidth(double current, double reported);
    Q_INVOKABLE static QVariant storedSidebarWidth(double current, double stored);
    Q_INVOKABLE static double searchFieldWidth(double sidebarWidth);

    // --- Conversation rows ---
    Q_INVOKABLE static bool showsPinButton(bool pinned, bool hovered, bool selected);
    Q_INVOKABLE static bool showsArchiveButton(bool hovered, bool selected);
    Q_INVOKABLE static QString rowFill(bool selected, bool hovered);
    Q_INVOKABLE static QString rowBorder(bool selected);
    Q_INVOKABLE static QString pinSymbol(bool pinned);
    Q_INVOKABLE static QString pinLabel(bool pinned);

    // --- Project group headers ---
    Q_INVOKABLE static QString headerSymbol(bool hovered, bool expanded);
    Q_INVOKABLE static QString headerLabel(const QString& displayName, bool expanded);
    Q_INVOKABLE static bool headerShowsActions(bool hasProjectPath, bool hovered, bool showingActions);

    // --- Toolbar ---
    Q_INVOKABLE static QString toolbarForeground(bool active, bool hovered);
    Q_INVOKABLE static QString toolbarFill(bool active, bool hovered);
    Q_INVOKABLE static QString launcherForeground(bool open, bool hovered);
    Q_INVOKABLE static QString launcherFill(bool open, bool hovered);

    // --- Detail column ---
    Q_INVOKABLE static QString navigationTitle(tolva::AppModel* model);
    Q_INVOKABLE static QString navigationSubtitle(tolva::AppModel* model);
};

}  // namespace tolva
