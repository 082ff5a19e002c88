import QtQuick
import Tolva

// The one mark of the keyboard focus, the same on every control that takes it, in light and dark:
// a ring in the theme's focus colour just outside the control. A control holds one as its child.
// On a button, a box or a picker it shows while the keys reached the control from the keyboard (Tab,
// or a shortcut), not after a click; on a text field (`always`) whenever the field has the keys.
Rectangle {
    id: ring

    // The control whose focus it shows: the item it lies in, unless told otherwise.
    property Item control: parent
    property bool always: false

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -2
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: ring.control !== null && (ring.always ? ring.control.activeFocus : ring.control.visualFocus === true)
}
