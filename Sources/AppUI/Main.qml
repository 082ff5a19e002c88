import QtQuick
import QtQuick.Controls
import Tolva

// The main window: the root view, the application menu, the settings window and the about box.
ThemedWindow {
    id: window

    required property AppModel model
    required property AppUpdater updater

    title: "Tolva"
    // The application opens it smaller where a screen's free area is (TolvaApplication::firstWindowSize).
    width: WindowRules.firstWindowWidth
    height: WindowRules.firstWindowHeight
    // Small enough for a 1366 × 768 screen with a desktop panel and the window's title bar.
    minimumWidth: WindowRules.minimumWindowWidth
    minimumHeight: WindowRules.minimumWindowHeight
    visible: true

    menuBar: MenuBar {
        Menu {
            id: applicationMenu
            title: "Tolva"

            Action {
                text: "About Tolva"
                onTriggered: aboutDialog.open()
            }
            Action {
                text: "Settings…"
                shortcut: "Ctrl+,"
                onTriggered: settingsWindow.present()
            }
            MenuSeparator {}
            Action {
                text: "Quit"
                shortcut: StandardKey.Quit
                onTriggered: Qt.quit()
            }
        }
    }

    // Only a build with an updater has the command, right after "About Tolva"; otherwise the
    // menu has no such item at all (not a disabled one).
    Action {
        id: checkForUpdatesAction
        text: "Check for Updates…"
        enabled: window.updater.canCheckForUpdates
        onTriggered: window.updater.checkForUpdates()
    }
    Component.onCompleted: {
        if (window.updater.hasUpdater)
            applicationMenu.insertAction(1, checkForUpdatesAction)
    }

    RootView {
        id: rootView
        anchors.fill: parent
        model: window.model
        onSettingsRequested: tab => settingsWindow.present(tab)
    }

    SettingsWindow {
        id: settingsWindow
        model: window.model
    }

    AboutDialog {
        id: aboutDialog
    }
}
