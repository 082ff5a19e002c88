import QtQuick
import QtQuick.Controls
import Tolva

// An icon button of the conversation toolbar, 26 points square: its symbol in the secondary text,
// the primary text and a hover fill under the pointer, and the success colours while `active`
// confirms an action.
AbstractButton {
    id: button

    property string symbol: ""
    property string helpText: ""
    property string accessibleLabel: ""
    property bool active: false
    property real symbolScale: 1
    readonly property string foregroundToken: WindowRules.toolbarForeground(active, hovered)
    readonly property string fillToken: WindowRules.toolbarFill(active, hovered)

    implicitWidth: 26
    implicitHeight: 26
    padding: 0
    hoverEnabled: true
    Accessible.name: accessibleLabel
    ToolTip.visible: hovered && helpText.length > 0
    ToolTip.delay: 600
    ToolTip.text: helpText

    background: Rectangle {
        radius: 10
        color: button.fillToken ? Theme[button.fillToken] : "transparent"
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: button.symbol
            size: 15
            scale: button.symbolScale
            color: Theme[button.foregroundToken]
            opacity: button.pressed ? 0.7 : 1
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }

    FocusRing {
        radius: 12
    }
}
