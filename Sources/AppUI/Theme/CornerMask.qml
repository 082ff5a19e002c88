import QtQuick
import QtQuick.Shapes
import Tolva

// Rounds the corners of whatever lies under it: the four areas outside a rounded rectangle of
// `cornerRadius`, filled with `color` (the colour around it). Qt Quick clips to rectangles only.
Shape {
    id: mask

    property real cornerRadius: 10
    property color color: Theme.fieldFill

    readonly property real r: Math.min(cornerRadius, width / 2, height / 2)

    ShapePath {
        strokeColor: "transparent"
        fillColor: mask.color
        PathSvg {
            path: {
                const w = mask.width, h = mask.height, r = mask.r
                return "M0,0 L" + r + ",0 A" + r + "," + r + " 0 0,0 0," + r + " Z" +
                       " M" + w + ",0 L" + w + "," + r + " A" + r + "," + r + " 0 0,0 " + (w - r) + ",0 Z" +
                       " M" + w + "," + h + " L" + (w - r) + "," + h + " A" + r + "," + r + " 0 0,0 " + w + "," + (h - r) + " Z" +
                       " M0," + h + " L0," + (h - r) + " A" + r + "," + r + " 0 0,0 " + r + "," + h + " Z"
            }
        }
    }
}
