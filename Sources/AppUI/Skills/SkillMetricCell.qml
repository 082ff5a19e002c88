import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One figure of the skills overview: its value above its title, on a panel.
Panel {
    id: cell

    property string title: ""
    property string value: ""

    cornerRadius: 12
    fill: Theme.chromeFill
    stroke: Theme.subtleStroke
    lineWidth: 0.5
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 12
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: cell.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Typography.title
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: cell.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Typography.caption
            color: Theme.secondaryText
        }
    }
}
