import QtQuick
import QtQuick.Controls
import Tolva

// A push button in the theme's colours; `highlighted` marks the default action (accent fill),
// `destructive` one that deletes (its title in the system red); an optional symbol stands before
// the title.
Button {
    id: button

    property bool destructive: false
    property string symbol: ""
    readonly property color tint: button.highlighted ? Theme.windowBackground
                                                     : (button.destructive ? Theme.systemRed : Theme.primaryText)

    leftPadding: 16
    rightPadding: 16
    topPadding: 6
    bottomPadding: 6
    font.pixelSize: Typography.body

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content

            anchors.centerIn: parent
            spacing: 6

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.symbol.length > 0
                name: button.symbol
                size: 14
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
    }
    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 28
        radius: 7
        color: button.highlighted ? Theme.accent : (button.hovered ? Theme.hoverFill : Theme.toolbarFill)
        border.color: button.highlighted ? "transparent" : Theme.strongStroke
        // A whole pixel: a half-pixel border vanishes on the sides that fall between pixels.
        border.width: 1
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.45
    }

    FocusRing {
        radius: 9
    }
}
