import QtQuick
import QtQuick.Controls
import Tolva

// A borderless text button: its title alone, in the given size, weight and colour.
AbstractButton {
    id: button

    property color color: Theme.secondaryText
    property int pixelSize: Typography.caption
    property bool semibold: true

    padding: 0
    background: null
    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: button.pixelSize
        font.weight: button.semibold ? Font.DemiBold : Font.Normal
        color: button.color
        opacity: button.pressed ? 0.7 : 1
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    FocusRing {
        radius: 4
    }
}
