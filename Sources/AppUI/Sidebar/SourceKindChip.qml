import QtQuick
import QtQuick.Controls
import Tolva

// One source as a small chip: its icon (18 points) and its name on one line, on the recessed
// fill. As wide as its content, or as the width it is given, its name then truncated.
Rectangle {
    id: chip

    property string kind
    property string name

    implicitWidth: 8 + icon.width + 6 + label.implicitWidth + 8
    implicitHeight: Math.max(icon.height, label.implicitHeight) + 10
    radius: 8
    color: Theme.recessedFill

    SourceIcon {
        id: icon
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        kind: chip.kind
        size: 18
        dark: Theme.dark
        symbolColor: Theme.secondaryText
    }
    Label {
        id: label
        x: icon.x + icon.width + 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, chip.width - x - 8)
        text: chip.name
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font.pixelSize: Typography.caption
        color: Theme.primaryText
    }
}
