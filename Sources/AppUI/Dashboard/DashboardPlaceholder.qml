import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// Content unavailable: a symbol, a title and a description, centred.
ColumnLayout {
    id: placeholder
    required property var row
    spacing: 8

    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        implicitWidth: 36
        implicitHeight: 36
        name: placeholder.row.symbol
        color: Theme.tertiaryText
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: placeholder.row.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 17
        font.bold: true
        color: Theme.primaryText
    }
    Label {
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.leftMargin: 48
        Layout.rightMargin: 48
        Layout.bottomMargin: 24
        horizontalAlignment: Text.AlignHCenter
        text: placeholder.row.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.secondaryText
    }
}
