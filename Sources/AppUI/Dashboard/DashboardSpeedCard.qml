import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A model's speed: its name and five figures.
DashboardCard {
    id: card
    required property var row
    required property AnalysisDashboard dashboard

    DashboardSelectableText {
        Layout.fillWidth: true
        text: card.row.title
        font.weight: Font.Medium
    }
    DashboardFigureGrid {
        Layout.topMargin: 8
        rowSpacing: 8
        items: card.row.figures
        dashboard: card.dashboard
    }
}
