import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A recommendation of the deep analysis: its icon in the severity's colour, title and detail, and
// the buttons that open its file or show its suggested edit.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        SymbolIcon {
            implicitWidth: 16
            implicitHeight: 16
            name: card.row.symbol
            color: card.row.color === DashboardRowEnums.Color.accent ? Theme.accent : card.row.color === DashboardRowEnums.Color.success ? Theme.success : card.dashboard.statusColor(card.row.color, Theme.dark)
        }
        Label {
            Layout.fillWidth: true
            text: card.row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            font.bold: true
            color: Theme.primaryText
        }
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: card.row.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Theme.secondaryText
    }
    RowLayout {
        Layout.topMargin: 6
        visible: card.row.hasAction || card.row.hasDraft
        spacing: 8

        DashboardLinkButton {
            visible: card.row.hasAction
            text: card.row.trailing
            onClicked: card.dashboard.openActionFile(card.row.action)
        }
        DashboardLinkButton {
            visible: card.row.hasDraft
            text: "View suggested edit"
            onClicked: card.dashboard.showDraft(card.row.draftContent)
        }
    }
}
