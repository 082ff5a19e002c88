// The window's tests run in a QApplication, as the window does (its file dialogs are widgets), on
// the offscreen platform with the software renderer, so they need no display and no GPU. The desktop they see
// is a temporary one, never the machine's: its XDG data and configuration folders hold two applications, a
// file manager (the folders' default application) and a terminal (the system's x-terminal-emulator), whose
// programs only note where they were opened in "opened.log" of the data folder ($XDG_DATA_HOME); the data
// folder still holds the machine's MIME database, which the file rules read.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "AppUI/TolvaApplication.h"
#include "Platform/Locale.h"

Q_IMPORT_QML_PLUGIN(TolvaPlugin)

namespace {

void write(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
}

// A program that appends its working folder and arguments to the log.
void writeProgram(const QString& path, const QString& log) {
    write(path, QStringLiteral("#!/bin/sh\necho \"$PWD $*\" >> '%1'\n").arg(log));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void makeDesktop(const QTemporaryDir& folder) {
    const QString data = folder.filePath(QStringLiteral("data")),
                  config = folder.filePath(QStringLiteral("config"));
    const QString programs = folder.filePath(QStringLiteral("bin")),
                  log = data + QStringLiteral("/opened.log");
    for (const QString& path : {data + QStringLiteral("/applications"), config, programs})
        QDir().mkpath(path);
    QFile::link(QStringLiteral("/usr/share/mime"), data + QStringLiteral("/mime"));
    writeProgram(programs + QStringLiteral("/test-files"), log);
    writeProgram(programs + QStringLiteral("/test-terminal"), log);
    QFile::link(programs + QStringLiteral("/test-terminal"),
                programs + QStringLiteral("/x-terminal-emulator"));
    write(data + QStringLiteral("/applications/org.example.Files.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Files\nExec=test-files %U\n"
                         "Categories=Utility;FileManager;\nMimeType=inode/directory;\n"));
    write(data + QStringLiteral("/applications/org.example.Terminal.desktop"),
          QStringLiteral("[Desktop Entry]\nType=Application\nName=Terminal\nExec=test-terminal\n"
                         "Categories=System;TerminalEmulator;\n"));
    write(config + QStringLiteral("/mimeapps.list"),
          QStringLiteral("[Default Applications]\ninode/directory=org.example.Files.desktop\n"));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_CONFIG_DIRS", config.toUtf8());
    qputenv("PATH", programs.toUtf8() + ':' + qgetenv("PATH"));
}

}  // namespace

int main(int argc, char** argv) {
    tolva::locale::pinLocaleForTesting("en_US");
    tolva::locale::pinTimeZoneForTesting("America/New_York");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qunsetenv("TOLVA_APPEARANCE");
    QTemporaryDir desktopFolder;
    makeDesktop(desktopFolder);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tolva::TolvaApplication::configureQuick();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
