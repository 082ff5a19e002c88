import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A title in the headline font over its message in the caption font and the secondary colour (no
// message: the title alone).
ColumnLayout {
    id: column

    property string title
    property string message
    property real leftPadding: 0

    spacing: 4

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: column.leftPadding
        text: column.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.headline
        font.bold: true
        color: Theme.primaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: column.leftPadding
        visible: column.message.length > 0
        text: column.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.caption
        color: Theme.secondaryText
    }
}
