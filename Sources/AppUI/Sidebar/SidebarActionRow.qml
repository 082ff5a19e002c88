import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One of the sidebar's three action rows: a symbol and a title across the list's width. The active
// row (the mode it opens is shown) sits on a highlight that reaches 8 points past its leading edge.
AbstractButton {
    id: actionRow

    property string symbol: ""
    property bool active: false

    hoverEnabled: true
    padding: 0
    topPadding: 5
    bottomPadding: 5
    Accessible.name: text
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: text

    background: Item {
        Panel {
            visible: actionRow.active
            x: -8
            width: parent.width + 8
            height: parent.height
            cornerRadius: 10
            fill: Theme.selectionFill
            stroke: Theme.strongStroke
            lineWidth: 0.5
        }
    }
    contentItem: RowLayout {
        spacing: 8
        opacity: actionRow.enabled ? (actionRow.pressed ? 0.7 : 1) : 0.4

        Item {
            implicitWidth: 14
            implicitHeight: 14
            SymbolIcon {
                anchors.centerIn: parent
                name: actionRow.symbol
                size: 13
                color: actionRow.active ? Theme.primaryText : Theme.secondaryText
            }
        }
        Label {
            text: actionRow.text
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.pixelSize: Typography.body
            font.weight: Font.Medium
            color: Theme.primaryText
            Layout.fillWidth: true
        }
    }

    FocusRing {
        radius: 8
    }
}
