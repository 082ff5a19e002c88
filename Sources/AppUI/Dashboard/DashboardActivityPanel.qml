import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The overview's activity panel: the heat map, scrolled to its newest weeks when years of weeks
// do not fit at the smallest cells.
Panel {
    id: panel

    required property var row
    required property AnalysisDashboard dashboard

    cornerRadius: 14
    implicitHeight: activityColumn.implicitHeight + 32

    ColumnLayout {
        id: activityColumn

        x: 16
        y: 16
        width: panel.width - 32
        spacing: 8

        Label {
            text: panel.row.title
            font.pixelSize: 13
            font.bold: true
            color: Theme.primaryText
        }
        // Years of weeks do not fit at the smallest cells: the newest weeks show, the older
        // ones scroll in from the left.
        Flickable {
            id: chartScroller

            Layout.fillWidth: true
            Layout.preferredHeight: chart.implicitHeight
            contentWidth: chart.width
            contentHeight: chart.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onContentWidthChanged: contentX = Math.max(0, contentWidth - width)
            onWidthChanged: contentX = Math.max(0, contentWidth - width)
            ScrollBar.horizontal: ScrollBar {
                policy: chartScroller.contentWidth > chartScroller.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ActivityHeatmap {
                id: chart

                objectName: "activityHeatmap"
                heatmap: panel.dashboard ? panel.dashboard.heatmap : null
                availableWidth: chartScroller.width
                width: implicitWidth
                height: implicitHeight
                accentColor: Theme.accent
                emptyColor: Theme.recessedFill
                labelColor: Theme.secondaryText

                // By the hovered day and inside the part of the chart in view, with its text from
                // the first frame it shows.
                ToolTip {
                    id: dayTooltip

                    readonly property point origin: chart.tooltipPosition(chart.hoveredDayRect,
                                                                          Qt.size(width, height),
                                                                          chartScroller.contentX,
                                                                          chartScroller.width)

                    objectName: "heatmapDayTooltip"
                    text: chart.hoveredTooltip
                    visible: text.length > 0
                    x: origin.x
                    y: origin.y
                }
            }
        }
    }
}
