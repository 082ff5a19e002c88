import QtQuick
import Tolva

// A symbol by name ("doc.on.doc", "chevron.right", "checkmark", "text.bubble", …), drawn from the
// module's own SVG drawings in `color`, `size` pixels square.
Image {
    id: symbol

    property string name
    property color color: Theme.secondaryText
    property real size: 12

    width: size
    height: size
    sourceSize.width: Math.ceil(size * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(size * Screen.devicePixelRatio)
    fillMode: Image.PreserveAspectFit
    smooth: true
    // The colour as hex without "#" (a "#" would start the address's fragment).
    source: name.length > 0 ? "image://symbol/" + name + "/" + String(color).substring(1) : ""
}
