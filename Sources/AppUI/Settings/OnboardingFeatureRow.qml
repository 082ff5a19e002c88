import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One thing Tolva helps with: its symbol in the accent colour, its title and its description.
RowLayout {
    id: featureRow

    property var feature: ({symbol: "", title: "", description: ""})

    spacing: 14

    Item {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 32
        implicitHeight: 22

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: featureRow.feature.symbol
            size: 21
            color: Theme.accent
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        Label {
            Layout.fillWidth: true
            text: featureRow.feature.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.headline
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            Layout.fillWidth: true
            text: featureRow.feature.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.callout
            color: Theme.secondaryText
        }
    }
}
