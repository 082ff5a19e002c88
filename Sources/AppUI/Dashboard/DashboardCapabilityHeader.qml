import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The head of a capability surface's section: its symbol, title and description.
ColumnLayout {
    id: header
    required property var row
    spacing: 12

    RowLayout {
        spacing: 8

        SymbolIcon {
            implicitWidth: 16
            implicitHeight: 16
            name: header.row.symbol
            color: Theme.accent
        }
        Label {
            text: header.row.title
            font.pixelSize: 13
            font.bold: true
            color: Theme.primaryText
        }
    }
    Label {
        Layout.fillWidth: true
        text: header.row.detail
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Theme.secondaryText
    }
}
