import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The figures of a card, in as many columns of at least 120 points as fit.
GridLayout {
    id: figures
    property var items: []
    property AnalysisDashboard dashboard

    // Columns as wide as the card's width shares out, also when it has fewer figures than columns.
    readonly property real availableWidth: parent ? parent.width : 0
    readonly property real cellWidth: (availableWidth - (columns - 1) * columnSpacing) / columns

    Layout.fillWidth: false
    columns: GridColumns.count(availableWidth, 120, 8)
    columnSpacing: 8

    Repeater {
        model: figures.items

        DashboardFigure {
            required property var modelData
            Layout.preferredWidth: figures.cellWidth
            title: modelData.title
            value: modelData.value
        }
    }
}
