import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva


Label {
    required property var row
    text: row.title
    textFormat: Text.PlainText
    font.pixelSize: 13
    font.bold: true
    color: Theme.primaryText
}
