import QtQuick
import QtQuick.Controls
import Tolva

// A conversation's age ("5m", "3d"), trailing-aligned in a box at least as wide as "88mo", so ages
// line up from row to row; the date and time it stands for show as its tooltip.
Item {
    id: age

    property string text: ""
    property string toolTip: ""

    implicitWidth: Math.max(widest.width, label.implicitWidth)
    implicitHeight: label.implicitHeight

    TextMetrics {
        id: widest
        text: "88mo"
        font: label.font
    }
    Label {
        id: label
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: age.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: Typography.caption
        color: Theme.secondaryText
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && age.toolTip.length > 0
    ToolTip.delay: 600
    ToolTip.text: age.toolTip
}
