import QtQuick
import Tolva

// One row's slice of a rounded card that spans several rows of a list: the card's top corners
// only on its first row, its bottom corners only on its last, its border on the sides between.
// The whole rounded rectangle is drawn taller than the slice and clipped to it.
Item {
    id: slice

    property color fill: Theme.chromeFill
    property color stroke: "transparent"
    property real lineWidth: 0
    property real cornerRadius: 12
    property bool roundTop: true
    property bool roundBottom: true

    readonly property real overhang: cornerRadius + lineWidth + 1

    clip: !roundTop || !roundBottom

    Rectangle {
        y: slice.roundTop ? 0 : -slice.overhang
        width: slice.width
        height: slice.height + (slice.roundTop ? 0 : slice.overhang) + (slice.roundBottom ? 0 : slice.overhang)
        radius: slice.cornerRadius
        color: slice.fill
        border.color: slice.stroke
        border.width: slice.lineWidth
    }
}
