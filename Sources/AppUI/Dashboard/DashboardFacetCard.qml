import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A model, tool, skill or capability name with its conversation count; a navigable card (a skill)
// shows a chevron and opens the skills manager on a click.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    fill: hover.containsMouse && row.navigable ? Theme.hoverFill : Theme.chromeFill

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        DashboardSelectableText {
            Layout.fillWidth: true
            visible: card.row.selectable
            text: card.row.title
        }
        Label {
            Layout.fillWidth: true
            visible: !card.row.selectable
            text: card.row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.primaryText
        }
        Label {
            text: card.row.trailing
            font.pixelSize: 11
            color: Theme.secondaryText
        }
        SymbolIcon {
            visible: card.row.navigable
            implicitWidth: 11
            implicitHeight: 11
            name: "chevron.right"
            color: Theme.tertiaryText
        }
    }

    MouseArea {
        id: hover

        parent: card
        anchors.fill: parent
        enabled: card.row.navigable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.dashboard.showSkill(card.row.action)
    }
}
