import QtQuick
import Tolva

// The background of the window's popovers: the chrome fill over the detail background, so nothing
// behind shows through, inside a pronounced border.
Rectangle {
    id: background

    property real cornerRadius: 12

    radius: cornerRadius
    color: Theme.detailBackground

    Panel {
        anchors.fill: parent
        cornerRadius: background.cornerRadius
        fill: Theme.chromeFill
        stroke: Theme.strongStroke
        lineWidth: 0.5
    }
}
