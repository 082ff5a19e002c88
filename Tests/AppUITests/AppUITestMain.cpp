// The window's tests run in a QGuiApplication on the offscreen platform with the software
// renderer, so they need no display and no GPU.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "AppUI/TolvaApplication.h"
#include "Platform/Locale.h"

Q_IMPORT_QML_PLUGIN(TolvaPlugin)

int main(int argc, char** argv) {
    tolva::locale::pinLocaleForTesting("en_US");
    tolva::locale::pinTimeZoneForTesting("America/New_York");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qunsetenv("TOLVA_APPEARANCE");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tolva::TolvaApplication::configureQuick();
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
