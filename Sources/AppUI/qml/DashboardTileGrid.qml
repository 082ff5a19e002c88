import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The metric tiles of a row, in as many columns of at least 140 points as fit.
GridLayout {
    id: grid

    required property var row
    required property AnalysisDashboard dashboard

    columns: dashboard ? dashboard.adaptiveColumns(width, 140, 12) : 1
    columnSpacing: 12
    rowSpacing: 12

    Repeater {
        model: grid.row.figures

        DashboardTile {
            required property var modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 140
            title: modelData.title
            value: modelData.value
        }
    }
}
