import QtQuick
import QtQuick.Controls
import Tolva

// A one-line text field with a rounded border in the theme's colours; the placeholder shows only
// while it is empty. Its text is plain.
TextField {
    id: field

    font.pixelSize: Typography.body
    color: Theme.primaryText
    placeholderTextColor: Theme.tertiaryText
    selectionColor: Theme.selectionFill
    selectedTextColor: Theme.primaryText
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    selectByMouse: true

    background: Rectangle {
        implicitHeight: 28
        radius: 6
        color: Theme.fieldFill
        border.width: 1
        border.color: Theme.strongStroke
    }

    FocusRing {
        always: true
        radius: 8
    }
}
