import QtQuick
import Tolva

// Every supported source as a chip, in as many columns of at least 130 points as fit, 8 points
// apart, each chip centred in its cell. A column is never narrower than the widest chip, so names
// are truncated only when even one column is too narrow.
Item {
    id: grid

    property var sources: []  // kind, name
    property real widestChip: 0

    readonly property int columns: GridColumns.count(width, Math.max(130, widestChip), 8)
    readonly property real cellWidth: (width - (columns - 1) * 8) / columns

    implicitHeight: cells.implicitHeight

    Grid {
        id: cells

        columns: grid.columns
        columnSpacing: 8
        rowSpacing: 8

        Repeater {
            model: grid.sources

            Item {
                required property var modelData

                width: grid.cellWidth
                height: chip.implicitHeight

                SourceKindChip {
                    id: chip
                    objectName: "sourceChip"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width)
                    kind: parent.modelData.kind
                    name: parent.modelData.name
                    onImplicitWidthChanged: grid.widestChip = Math.max(grid.widestChip, implicitWidth)
                    Component.onCompleted: grid.widestChip = Math.max(grid.widestChip, implicitWidth)
                }
            }
        }
    }
}
