import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A metric tile: its title above its value.
DashboardCard {
    id: tile
    property string title
    property string value

    Label {
        Layout.fillWidth: true
        text: tile.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: tile.value
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 15
        font.bold: true
        color: Theme.primaryText
    }
}
