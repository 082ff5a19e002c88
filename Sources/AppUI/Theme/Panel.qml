import QtQuick
import Tolva

// The theme's panel: a rounded rectangle filled with `fill`, its border stroked with `stroke`
// inside its edge (a Rectangle's border never draws outside it). Put behind a view with
// `anchors.fill: parent; z: -1`, or as a control's background.
Rectangle {
    property real cornerRadius: 12
    property color fill: Theme.chromeFill
    property color stroke: Theme.subtleStroke
    property real lineWidth: 1

    radius: cornerRadius
    color: fill
    border.color: stroke
    border.width: lineWidth
}
