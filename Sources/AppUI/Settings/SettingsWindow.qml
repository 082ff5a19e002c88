import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The settings window: four tabs (Library, Paths, Adapters, Health), each a page of rows that
// the presenter builds from the model and the settings while the window is shown. Every control
// saves on every edit.
ThemedWindow {
    id: settingsWindow

    required property AppModel model

    objectName: "settingsWindow"

    readonly property var tabs: [
        {title: "Library", symbol: "books.vertical"},
        {title: "Paths", symbol: "folder"},
        {title: "Adapters", symbol: "slider.horizontal.3"},
        {title: "Health", symbol: "stethoscope"}
    ]

    title: tabs[presenter.selectedTab].title
    width: 920
    height: 720
    minimumWidth: 860
    minimumHeight: 620

    // Shows the window in front, at the tab of that index when one is given (1: Paths).
    function present(tab) {
        if (tab !== undefined)
            presenter.selectedTab = tab
        show()
        raise()
        requestActivate()
    }

    // Escape and Ctrl+W close the window.
    Shortcut {
        sequences: ["Escape", StandardKey.Close]
        onActivated: settingsWindow.close()
    }

    SettingsPresenter {
        id: presenter
        model: settingsWindow.model
        active: settingsWindow.visible
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: tabBar.implicitHeight + 16
            color: Theme.toolbarFill

            Row {
                id: tabBar

                anchors.centerIn: parent
                spacing: 4

                Repeater {
                    model: settingsWindow.tabs

                    AbstractButton {
                        id: tab

                        required property var modelData
                        required property int index
                        readonly property bool selected: presenter.selectedTab === index

                        objectName: "settingsTab"
                        implicitWidth: Math.max(72, tabLabel.implicitWidth + 20)
                        implicitHeight: 48
                        text: modelData.title
                        Accessible.name: modelData.title
                        onClicked: presenter.selectedTab = index

                        background: Rectangle {
                            radius: 7
                            color: tab.selected ? Theme.selectionFill : (tab.hovered ? Theme.hoverFill : "transparent")
                        }
                        contentItem: Column {
                            spacing: 3
                            topPadding: 6

                            SymbolIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: tab.modelData.symbol
                                size: 20
                                color: tab.selected ? Theme.accent : Theme.secondaryText
                            }
                            Label {
                                id: tabLabel
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: tab.modelData.title
                                font.pixelSize: Typography.caption
                                color: tab.selected ? Theme.accent : Theme.secondaryText
                            }
                        }

                        FocusRing {
                            radius: 8
                        }
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.strongStroke
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: presenter.selectedTab

            SettingsPage {
                id: libraryPage
                objectName: "libraryPage"
                pageRows: presenter.libraryRows
                presenter: presenter
            }
            SettingsPage {
                id: pathsPage
                objectName: "pathsPage"
                pageRows: presenter.pathsRows
                presenter: presenter
            }
            SettingsPage {
                id: adaptersPage
                objectName: "adaptersPage"
                pageRows: presenter.adaptersRows
                presenter: presenter
            }
            SettingsPage {
                id: healthPage
                objectName: "healthPage"
                pageRows: presenter.healthRows
                presenter: presenter
            }
        }
    }
}
