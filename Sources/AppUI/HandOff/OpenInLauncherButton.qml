import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The open-in launcher of the conversation toolbar: a button whose popover lists the installed
// applications that can open the conversation's folder (their icon, else their symbol, and name).
// Choosing one closes the popover, then opens the folder with it. Without any application the
// button takes no room at all.
AbstractButton {
    id: button

    required property OpenInLauncher launcher
    property string accessibleLabel: "Open conversation in"
    readonly property bool popoverOpen: popover.visible
    readonly property alias popover: popover

    visible: launcher.destinations.length > 0
    implicitWidth: visible ? 26 : 0
    implicitHeight: 26
    padding: 0
    hoverEnabled: true
    Accessible.name: accessibleLabel
    ToolTip.visible: hovered && !popover.visible
    ToolTip.delay: 600
    ToolTip.text: "Open conversation in"
    onClicked: popover.visible ? popover.close() : popover.open()

    background: Rectangle {
        readonly property string fillToken: WindowRules.launcherFill(button.popoverOpen, button.hovered)
        radius: 10
        color: fillToken ? Theme[fillToken] : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: "arrow.up.right.square"
            size: 15
            color: Theme[WindowRules.launcherForeground(button.popoverOpen, button.hovered)]
        }
    }

    Popup {
        id: popover
        objectName: "launcherPopover"
        y: button.height + 6
        x: Math.round(button.width - width)
        width: 300
        padding: 12
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: PopoverBackground {
            cornerRadius: 14
        }
        contentItem: Column {
            spacing: 4

            Repeater {
                model: button.launcher.destinations

                AbstractButton {
                    id: destinationRow
                    objectName: "launcherRow"

                    required property var modelData

                    width: parent.width
                    text: modelData.displayName
                    hoverEnabled: true
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    Accessible.name: modelData.displayName
                    onClicked: {
                        popover.close()
                        button.launcher.openConversation(modelData.id)
                    }

                    background: Rectangle {
                        radius: 16
                        color: destinationRow.hovered ? Theme.hoverFill : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 14

                        Rectangle {
                            implicitWidth: 32
                            implicitHeight: 32
                            radius: 8
                            color: Theme.recessedFill

                            Image {
                                id: applicationIcon
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                sourceSize: Qt.size(48, 48)
                                source: destinationRow.modelData.iconSource
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                visible: status === Image.Ready
                            }
                            SymbolIcon {
                                anchors.centerIn: parent
                                visible: applicationIcon.status !== Image.Ready
                                name: destinationRow.modelData.fallbackSymbolName
                                size: 19
                                color: Theme.primaryText
                            }
                        }
                        Label {
                            text: destinationRow.modelData.displayName
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.weight: Font.Medium
                            color: Theme.primaryText
                            Layout.fillWidth: true
                        }
                    }

                    FocusRing {
                        radius: 7
                    }
                }
            }
        }
    }

    FocusRing {
        radius: 12
    }
}
