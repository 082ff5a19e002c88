import QtQuick
import QtQuick.Controls
import Tolva

// A menu-style picker in the theme's colours.
ComboBox {
    id: box

    font.pixelSize: Typography.body
    leftPadding: 10
    rightPadding: 28

    contentItem: Label {
        text: box.displayText
        font: box.font
        color: Theme.primaryText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SymbolIcon {
        x: box.width - width - 10
        y: (box.height - height) / 2
        name: "chevron.down"
        size: 10
        color: Theme.secondaryText
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 7
        color: box.hovered ? Theme.hoverFill : Theme.toolbarFill
        border.color: Theme.strongStroke
        border.width: 0.5
    }
}
