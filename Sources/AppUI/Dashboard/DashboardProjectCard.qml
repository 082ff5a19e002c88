import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A project: its name (selectable) and how many conversations it has.
DashboardCard {
    id: card
    required property var row

    DashboardSelectableText {
        Layout.fillWidth: true
        text: card.row.title
    }
    Label {
        Layout.topMargin: 4
        text: card.row.subtitle
        font.pixelSize: 11
        color: Theme.secondaryText
    }
}
