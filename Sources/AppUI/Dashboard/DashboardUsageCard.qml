import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A model's or project's usage: its name, its cost (an estimate marked "~"), the reported
// amount beside an estimate, its models and three figures.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        DashboardSelectableText {
            Layout.fillWidth: true
            visible: card.row.selectable
            text: card.row.title
            font.weight: Font.Medium
        }
        Label {
            Layout.fillWidth: true
            visible: !card.row.selectable
            text: card.row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.primaryText
        }
        Label {
            Layout.alignment: Qt.AlignTop
            visible: card.row.trailing.length > 0
            text: card.row.trailing
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
    }
    Label {
        Layout.topMargin: 8
        visible: card.row.subtitle.length > 0
        text: card.row.subtitle
        font.pixelSize: 11
        color: Theme.secondaryText
    }
    Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: card.row.detail.length > 0
        text: card.row.detail
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 11
        color: Theme.secondaryText
    }
    DashboardFigureGrid {
        Layout.topMargin: 8
        rowSpacing: 6
        items: card.row.figures
        dashboard: card.dashboard
    }
}
