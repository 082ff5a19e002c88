import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The metric tiles of a row, in as many columns of at least 140 points as fit; every column as
// wide as the row's width shares out, also when there are fewer tiles than columns.
Item {
    id: tiles

    required property var row
    required property AnalysisDashboard dashboard

    implicitHeight: grid.implicitHeight

    GridLayout {
        id: grid

        readonly property real cellWidth: (tiles.width - (columns - 1) * columnSpacing) / columns

        width: implicitWidth
        columns: GridColumns.count(tiles.width, 140, 12)
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: tiles.row.figures

            DashboardTile {
                required property var modelData
                Layout.preferredWidth: grid.cellWidth
                title: modelData.title
                value: modelData.value
            }
        }
    }
}
