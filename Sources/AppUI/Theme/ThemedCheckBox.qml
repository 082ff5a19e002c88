import QtQuick
import QtQuick.Controls
import Tolva

// A check box in the theme's colours: the box, then whatever `contentItem` shows (its text by
// default), aligned to the top of the label.
CheckBox {
    id: box

    spacing: 8
    padding: 0
    font.pixelSize: Typography.body

    indicator: Rectangle {
        x: box.leftPadding
        y: box.topPadding + 1
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: box.checked ? Theme.accent : Theme.fieldFill
        border.width: box.checked ? 0 : 1
        // The panels' faint stroke would leave an empty box barely visible on a card.
        border.color: Theme.secondaryText
        opacity: box.enabled ? (box.down ? 0.8 : 1) : 0.45

        SymbolIcon {
            anchors.centerIn: parent
            visible: box.checked
            name: "checkmark"
            size: 12
            color: Theme.windowBackground
        }
        FocusRing {
            control: box
        }
    }
    contentItem: Label {
        leftPadding: box.indicator.width + box.spacing
        text: box.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: box.font
        color: Theme.primaryText
    }
}
