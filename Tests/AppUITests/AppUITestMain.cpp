// The window's tests run in a QGuiApplication on the offscreen platform with the software
// renderer, so they need no display and no GPU. The desktop's application entries they may read
// (the open-in launcher's catalogue) are those of an empty temporary folder, never the machine's;
// the folder still holds the machine's MIME database, which the file rules read.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "AppUI/TolvaApplication.h"
#include "Platform/Locale.h"

Q_IMPORT_QML_PLUGIN(TolvaPlugin)

int main(int argc, char** argv) {
    tolva::locale::pinLocaleForTesting("en_US");
    tolva::locale::pinTimeZoneForTesting("America/New_York");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qunsetenv("TOLVA_APPEARANCE");
    QTemporaryDir dataFolder;
    qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
    qputenv("XDG_DATA_DIRS", dataFolder.path().toUtf8());
    QFile::link(QStringLiteral("/usr/share/mime"), dataFolder.filePath(QStringLiteral("mime")));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tolva::TolvaApplication::configureQuick();
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
