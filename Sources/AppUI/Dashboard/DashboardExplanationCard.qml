import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A card that explains a tab: a heading and a paragraph.
DashboardCard {
    id: card
    required property var row

    cornerRadius: 14
    padding: 16

    Label {
        text: card.row.title
        font.pixelSize: 13
        font.bold: true
        color: Theme.primaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: card.row.detail
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Theme.secondaryText
    }
}
