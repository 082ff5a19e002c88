import QtQuick
import QtQuick.Controls
import Tolva

// The copy button of a message card: a small round button that shows while the pointer is over
// the card, and a check mark in the accent colour while a copy is being confirmed. Hidden, it
// keeps its place and takes no clicks.
AbstractButton {
    id: button

    property bool shown: false
    property bool didCopy: false
    property string accessibleLabel: "Copy message"

    padding: 6
    enabled: shown
    opacity: shown ? 1 : 0
    scale: shown ? 1 : 0.92
    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

    Accessible.name: accessibleLabel
    ToolTip.visible: hovered && shown
    ToolTip.delay: 600
    ToolTip.text: "Copy message"

    contentItem: SymbolIcon {
        name: button.didCopy ? "checkmark" : "doc.on.doc"
        color: button.didCopy ? Theme.accent : Theme.secondaryText
        size: 11
    }
    background: Rectangle {
        radius: width / 2
        color: Theme.chromeFill
        border.color: Theme.subtleStroke
        border.width: 0.5
    }

    FocusRing {
        radius: width / 2 + 2
    }
}
