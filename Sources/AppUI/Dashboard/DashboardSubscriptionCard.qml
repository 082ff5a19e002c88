import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A source detected among the conversations, with its count and models.
DashboardCard {
    id: card
    required property var row

    Label {
        text: card.row.title
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Theme.primaryText
    }
    Label {
        Layout.topMargin: 4
        text: card.row.subtitle
        font.pixelSize: 11
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: card.row.detail.length > 0
        text: card.row.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Theme.secondaryText
    }
}
