import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The deep analysis block: the completion line, the progress of a run, or the start panel with
// the key field (after any failure: a key to enter, or one to replace), the failure and the run
// button.
Item {
    id: block
    required property var row
    required property AnalysisDashboard dashboard

    implicitHeight: row.face === DashboardRowEnums.Face.complete ? complete.implicitHeight : panel.implicitHeight

    RowLayout {
        id: complete

        visible: block.row.face === DashboardRowEnums.Face.complete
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
        visible: block.row.face !== DashboardRowEnums.Face.complete
        cornerRadius: 14
        padding: 14

        // Running: the progress of the run.
        ProgressBar {
            Layout.fillWidth: true
            visible: block.row.face === DashboardRowEnums.Face.running
            from: 0
            to: 1
            value: block.row.progress
        }
        Label {
            Layout.topMargin: 8
            visible: block.row.face === DashboardRowEnums.Face.running
            text: "Analyzing conversations with Claude..."
            font.pixelSize: 11
            color: Theme.secondaryText
        }

        // Ready: the key field after a failure, the failure, the run button.
        RowLayout {
            Layout.bottomMargin: 8
            visible: block.row.face === DashboardRowEnums.Face.start && block.row.showsKeyRow
            spacing: 8

            TextField {
                id: keyField

                objectName: "apiKeyField"
                Layout.preferredWidth: 320
                placeholderText: block.row.subtitle
                // A secret: never shown, only its dots.
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: block.dashboard ? block.dashboard.apiKeyDraft : ""
                onTextEdited: block.dashboard.apiKeyDraft = text

                FocusRing {
                    always: true
                    radius: 8
                }
            }
            ThemedButton {
                id: saveButton

                objectName: "saveAndRunButton"
                text: "Save & Run"
                enabled: block.dashboard !== null && block.dashboard.apiKeyDraft.length > 0
                onClicked: block.dashboard.saveKeyAndRun()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            visible: block.row.face === DashboardRowEnums.Face.start && block.row.detail.length > 0
            text: block.row.detail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: block.dashboard ? block.dashboard.statusColor(DashboardRowEnums.Color.systemRed, Theme.dark) : "red"
        }
        ThemedButton {
            id: runButton

            objectName: "runDeepAnalysisButton"
            visible: block.row.face === DashboardRowEnums.Face.start
            highlighted: true
            symbol: "sparkles"
            text: "Run Deep Analysis"
            onClicked: block.dashboard.runDeepAnalysis()
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: block.row.face === DashboardRowEnums.Face.start
            text: "Analyzes conversations with Claude Opus 4.6 to detect frustration, errors, and generate actionable recommendations. Uses your Anthropic API credit balance."
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.secondaryText
        }
    }
}
