import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A flagged conversation: title, source, issue category, signals and scores; a click leaves the
// dashboard for that conversation.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    fill: hover.containsMouse ? Theme.hoverFill : Theme.chromeFill

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Label {
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: card.row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    color: Theme.primaryText
                }
                Rectangle {
                    implicitWidth: sourceBadge.implicitWidth + 12
                    implicitHeight: sourceBadge.implicitHeight + 4
                    radius: height / 2
                    color: Theme.recessedFill

                    Label {
                        id: sourceBadge

                        anchors.centerIn: parent
                        text: card.row.badge
                        font.pixelSize: 10
                        color: Theme.primaryText
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            Label {
                visible: card.row.subtitle.length > 0
                text: card.row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: card.dashboard ? card.dashboard.statusColor(DashboardRowEnums.Color.systemOrange, Theme.dark) : "orange"
            }
            Label {
                Layout.fillWidth: true
                visible: card.row.detail.length > 0
                text: card.row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Theme.secondaryText
            }
        }
        Row {
            Layout.alignment: Qt.AlignTop
            spacing: 4

            Label {
                text: card.row.trailing
                font.pixelSize: 11
                color: card.dashboard ? card.dashboard.statusColor(DashboardRowEnums.Color.systemRed, Theme.dark) : "red"
            }
            Label {
                text: card.row.value
                font.pixelSize: 11
                color: card.dashboard ? card.dashboard.statusColor(DashboardRowEnums.Color.systemOrange, Theme.dark) : "orange"
            }
        }
        SymbolIcon {
            Layout.alignment: Qt.AlignTop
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
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.dashboard.openFlaggedConversation(card.row.action)
    }
}
