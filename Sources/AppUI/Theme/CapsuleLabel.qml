import QtQuick
import QtQuick.Controls
import Tolva

// A text, with an optional symbol before it, on a capsule of `fill`: the skills manager's chips.
// Font and paddings are set by the user (10 by 4 unless told).
Control {
    id: capsule

    property string text: ""
    property string symbol: ""
    property color fill: Theme.recessedFill
    property color tint: Theme.secondaryText
    property string fontFamily: ""

    horizontalPadding: 10
    verticalPadding: 4
    font.pixelSize: Typography.caption

    contentItem: Row {
        spacing: 4

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: capsule.symbol.length > 0
            name: capsule.symbol
            size: capsule.font.pixelSize + 1
            color: capsule.tint
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: capsule.text
            textFormat: Text.PlainText
            font.pixelSize: capsule.font.pixelSize
            font.weight: capsule.font.weight
            font.family: capsule.fontFamily.length > 0 ? capsule.fontFamily : capsule.font.family
            color: capsule.tint
        }
    }
    background: Rectangle {
        radius: height / 2
        color: capsule.fill
    }
}
