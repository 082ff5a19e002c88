import QtQuick
import QtQuick.Controls
import Tolva

// A small bordered button: an optional symbol before its title, in the caption style (small) or
// the caption-2 style (mini); a destructive one draws its title in the system red.
Button {
    id: button

    property string symbol: ""
    property bool destructive: false
    property bool mini: false
    readonly property color tint: destructive ? Theme.systemRed : Theme.primaryText

    leftPadding: mini ? 8 : 10
    rightPadding: mini ? 8 : 10
    topPadding: mini ? 2 : 4
    bottomPadding: mini ? 2 : 4
    font.pixelSize: mini ? Typography.caption2 : Typography.caption
    font.weight: mini ? Font.Normal : Font.DemiBold
    Accessible.name: text

    contentItem: Row {
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.symbol.length > 0
            name: button.symbol
            size: button.font.pixelSize + 1
            color: button.tint
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font: button.font
            color: button.tint
        }
    }
    background: Rectangle {
        implicitHeight: button.mini ? 18 : 22
        radius: button.mini ? 4 : 5
        color: button.hovered ? Theme.hoverFill : Theme.toolbarFill
        border.color: Theme.strongStroke
        border.width: 1
        opacity: button.down ? 0.75 : 1
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        radius: button.mini ? 6 : 7
    }
}
