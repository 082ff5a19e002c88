import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One breakdown row: its name, its counts, the rate bar and the rate.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            DashboardSelectableText {
                Layout.fillWidth: true
                text: card.row.title
            }
            Label {
                text: card.row.subtitle
                font.pixelSize: 11
                color: Theme.secondaryText
            }
        }
        // The rate bar: a 60 × 8 track, the fill never wider than it.
        Item {
            implicitWidth: 60
            implicitHeight: 8

            Rectangle {
                anchors.fill: parent
                radius: 4
                color: Theme.recessedFill
            }
            Rectangle {
                objectName: "rateFill"
                width: card.row.barWidth
                height: parent.height
                radius: 4
                color: card.row.color === DashboardRowEnums.Color.accent ? Theme.accent : card.row.color === DashboardRowEnums.Color.success ? Theme.success : card.dashboard.statusColor(card.row.color, Theme.dark)
            }
        }
        Label {
            Layout.preferredWidth: 36
            horizontalAlignment: Text.AlignRight
            text: card.row.trailing
            font.pixelSize: 11
            color: Theme.secondaryText
        }
    }
}
