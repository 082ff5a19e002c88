import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// What the welcome and the dashboard show when the sources' sync found no history: that nothing
// was found, where each source was looked for, and the two ways on: looking again, and the
// settings' Paths tab, where a tool's folder can be set.
ColumnLayout {
    id: panel

    required property NoHistoryFound noHistory
    // "Open Paths Settings" was pressed.
    signal pathsRequested()

    spacing: 14

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Label {
            objectName: "noHistoryTitle"
            Layout.fillWidth: true
            text: "No AI tool history found"
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            color: Theme.primaryText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Tolva looked for each tool’s conversations in the places below and found none. Use one of these tools and refresh, or set the folder where a tool keeps its history in Settings › Paths."
            font.pixelSize: Typography.callout
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }
    RowLayout {
        spacing: 8

        ThemedButton {
            objectName: "refreshSourcesButton"
            text: "Refresh Sources"
            symbol: "arrow.triangle.2.circlepath"
            highlighted: true
            enabled: !panel.noHistory.refreshing
            onClicked: panel.noHistory.refreshSources()
        }
        ThemedButton {
            objectName: "openPathsSettingsButton"
            text: "Open Paths Settings"
            symbol: "folder"
            onClicked: panel.pathsRequested()
        }
    }
    Panel {
        Layout.fillWidth: true
        implicitHeight: places.implicitHeight + 24
        cornerRadius: 12
        fill: Theme.chromeFill
        stroke: Theme.subtleStroke

        ColumnLayout {
            id: places

            objectName: "searchedPlaces"
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            Label {
                text: "Places searched"
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }
            Repeater {
                model: panel.noHistory.sources

                RowLayout {
                    required property var modelData

                    objectName: "searchedSource"
                    Layout.fillWidth: true
                    spacing: 12

                    Label {
                        Layout.preferredWidth: 150
                        Layout.alignment: Qt.AlignTop
                        text: modelData.name
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    TextEdit {
                        objectName: "searchedLocations"
                        Layout.fillWidth: true
                        text: modelData.locations.join("\n")
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        font.pixelSize: Typography.caption
                        font.family: Typography.monospaceFamily
                        color: Theme.secondaryText
                        selectionColor: Theme.selectionFill
                        selectedTextColor: Theme.primaryText
                    }
                }
            }
        }
    }
}
