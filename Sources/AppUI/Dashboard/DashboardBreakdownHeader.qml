import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The breakdown's heading and its dimension picker.
RowLayout {
    id: header
    required property var row
    required property AnalysisDashboard dashboard

    Label {
        Layout.fillWidth: true
        text: header.row.title
        font.pixelSize: 13
        font.bold: true
        color: Theme.primaryText
    }
    // The dimension picker, as segments.
    Rectangle {
        Layout.preferredWidth: Math.min(340, segments.implicitWidth + 4)
        implicitHeight: segments.implicitHeight + 4
        radius: 7
        color: Theme.recessedFill
        Accessible.name: "Dimension"

        Row {
            id: segments

            anchors.centerIn: parent
            spacing: 2

            Repeater {
                model: header.dashboard ? header.dashboard.breakdownDimensions : []

                Rectangle {
                    id: segment

                    required property string modelData
                    required property int index
                    readonly property bool selected: index === header.row.selectedIndex

                    implicitWidth: 80
                    implicitHeight: segmentLabel.implicitHeight + 8
                    radius: 5
                    color: selected ? Theme.detailBackground : "transparent"
                    border.width: selected ? 1 : 0
                    border.color: Theme.subtleStroke

                    Label {
                        id: segmentLabel

                        anchors.centerIn: parent
                        text: segment.modelData
                        font.pixelSize: 12
                        font.weight: segment.selected ? Font.DemiBold : Font.Normal
                        color: Theme.primaryText
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: header.dashboard.selectBreakdownDimension(segment.index)
                    }
                }
            }
        }
    }
}
