import QtQuick
import QtQuick.Controls
import Tolva

// A borderless button showing one symbol in a square frame. Hidden (`shown` false) it keeps its
// place but draws nothing and takes no clicks; its label and tooltip are `label`.
AbstractButton {
    id: button

    property string symbol: ""
    property real symbolSize: 12
    property real frameSize: 16
    property color color: Theme.secondaryText
    property bool shown: true
    property string label: ""
    property bool showsToolTip: true

    implicitWidth: frameSize
    implicitHeight: frameSize
    padding: 0
    enabled: shown
    opacity: shown ? 1 : 0
    hoverEnabled: true
    background: null
    Accessible.name: label
    ToolTip.visible: showsToolTip && hovered && label.length > 0
    ToolTip.delay: 600
    ToolTip.text: label

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: button.symbol
            size: button.symbolSize
            color: button.color
            opacity: button.pressed ? 0.7 : 1
        }
    }

    FocusRing {
        radius: 5
    }
}
