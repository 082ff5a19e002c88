import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The deep analysis block: the completion line, the progress of a run, or the start panel with
// the key field (after a failure without any key), the failure and the run button.
Item {
    id: block
    required property var row
    required property AnalysisDashboard dashboard

    implicitHeight: row.face === 0 ? complete.implicitHeight : panel.implicitHeight

    RowLayout {
        id: complete

        visible: block.row.face === 0
        spacing: 8

        SymbolIcon {
            implicitWidth: 16
            implicitHeight: 16
            name: "checkmark.circle.fill"
            color: Theme.success
        }
        Label {
            text: "Deep analysis complete"
            font.pixelSize: 11
            color: Theme.secondaryText
        }
    }

    DashboardCard {
        id: panel

        width: block.width
        visible: block.row.face !== 0
        cornerRadius: 14
        padding: 14

        // Running: the progress of the run.
        ProgressBar {
            Layout.fillWidth: true
            visible: block.row.face === 1
            from: 0
            to: 1
            value: block.row.progress
        }
        Label {
            Layout.topMargin: 8
            visible: block.row.face === 1
            text: "Analyzing conversations with Claude..."
            font.pixelSize: 11
            color: Theme.secondaryText
        }

        // Ready: the key field after a failure without any key, the failure, the run button.
        RowLayout {
            Layout.bottomMargin: 8
            visible: block.row.face === 2 && block.row.showsKeyRow
            spacing: 8

            TextField {
                id: keyField

                objectName: "apiKeyField"
                Layout.preferredWidth: 320
                placeholderText: "Anthropic API Key"
                // A secret: never shown, only its dots.
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: block.dashboard ? block.dashboard.apiKeyDraft : ""
                onTextEdited: block.dashboard.apiKeyDraft = text
            }
            Button {
                id: saveButton

                objectName: "saveAndRunButton"
                // The text as it stands: no "&" shortcut.
                contentItem: Label {
                    text: saveButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: saveButton.enabled ? Theme.primaryText : Theme.tertiaryText
                }
                text: "Save & Run"
                enabled: block.dashboard !== null && block.dashboard.apiKeyDraft.length > 0
                onClicked: block.dashboard.saveKeyAndRun()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            visible: block.row.face === 2 && block.row.detail.length > 0
            text: block.row.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: block.dashboard ? block.dashboard.statusColor(5, Theme.dark) : "red"
        }
        Button {
            id: runButton

            objectName: "runDeepAnalysisButton"
            visible: block.row.face === 2
            text: "Run Deep Analysis"
            leftPadding: 12
            rightPadding: 12
            icon.width: 0
            contentItem: Row {
                spacing: 6
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: 14
                    implicitHeight: 14
                    name: "sparkles"
                    color: "white"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: runButton.text
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: "white"
                }
            }
            background: Rectangle {
                radius: 6
                color: runButton.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
            }
            onClicked: block.dashboard.runDeepAnalysis()
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: block.row.face === 2
            text: "Analyzes conversations with Claude Opus 4.6 to detect frustration, errors, and generate actionable recommendations. Uses your Anthropic API credit balance."
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.secondaryText
        }
    }
}
