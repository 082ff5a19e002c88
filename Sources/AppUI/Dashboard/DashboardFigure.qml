import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A small labelled figure of a speed or usage card.
ColumnLayout {
    id: figure
    property string title
    property string value
    spacing: 2

    Label {
        Layout.fillWidth: true
        elide: Text.ElideRight
        text: figure.title
        font.pixelSize: 10
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        elide: Text.ElideRight
        text: figure.value
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.primaryText
    }
}
