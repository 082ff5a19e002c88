import QtQuick
import QtQuick.Controls
import Tolva

// A menu-style picker in the theme's colours: its list is a popover whose rows read in the primary
// text, the row under the pointer or the keys on the selection fill, the current one in semibold.
ComboBox {
    id: box

    font.pixelSize: Typography.body
    leftPadding: 10
    rightPadding: 28

    contentItem: Label {
        text: box.displayText
        font: box.font
        color: Theme.primaryText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: SymbolIcon {
        x: box.width - width - 10
        y: (box.height - height) / 2
        name: "chevron.down"
        size: 10
        color: Theme.secondaryText
    }
    background: Rectangle {
        implicitHeight: 28
        radius: 7
        color: box.hovered ? Theme.hoverFill : Theme.toolbarFill
        border.color: Theme.strongStroke
        border.width: 1
    }
    delegate: ItemDelegate {
        id: row

        required property int index
        required property var modelData

        objectName: "comboBoxRow"
        width: ListView.view ? ListView.view.width : implicitWidth
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        highlighted: box.highlightedIndex === index
        text: box.textRole.length > 0 ? modelData[box.textRole] : modelData
        font.pixelSize: box.font.pixelSize
        font.weight: box.currentIndex === index ? Font.DemiBold : Font.Normal
        contentItem: Label {
            text: row.text
            textFormat: Text.PlainText
            font: row.font
            color: Theme.primaryText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 26
            radius: 5
            color: row.highlighted || row.hovered ? Theme.selectionFill : "transparent"
        }
    }
    popup: Popup {
        y: box.height + 4
        width: box.width
        padding: 4
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.popup.visible ? box.delegateModel : null
            currentIndex: box.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }
        background: PopoverBackground {
            cornerRadius: 8
        }
    }

    FocusRing {
        radius: 9
    }
}
