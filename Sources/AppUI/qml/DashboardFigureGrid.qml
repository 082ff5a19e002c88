import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The figures of a card, in as many columns of at least 120 points as fit.
GridLayout {
    id: figures
    property var items: []
    property AnalysisDashboard dashboard

    Layout.fillWidth: true
    columns: dashboard ? dashboard.adaptiveColumns(width, 120, 8) : 1
    columnSpacing: 8

    Repeater {
        model: figures.items

        DashboardFigure {
            required property var modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 120
            title: modelData.title
            value: modelData.value
        }
    }
}
