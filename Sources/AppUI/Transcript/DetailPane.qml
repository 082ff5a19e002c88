import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The detail column: the analysis dashboard while the model shows it, else the selected
// conversation's transcript with the composer under it while replies are enabled, else a
// placeholder; when a sync found no history at all, where it looked in place of the dashboard and
// the placeholder. It has no header of its own: the title and actions are the window's.
Item {
    id: pane

    required property AppModel model
    required property TranscriptModel transcript
    required property ComposerModel composer
    // The dashboard, shown while the model's view mode is analysis.
    property Component analysisView: null
    // When the sync found no history, the dashboard (of zeros) and the placeholder give way to
    // where it looked.
    property NoHistoryFound noHistory: null
    signal pathsSettingsRequested()

    readonly property bool showsAnalysis: model.viewMode === AppModel.ViewMode.analysis
    readonly property bool showsNoHistory: noHistory !== null && noHistory.shown
                                           && (showsAnalysis || !transcript.hasDetail)
    readonly property alias transcriptView: transcriptView

    Loader {
        anchors.fill: parent
        active: pane.showsAnalysis && !pane.showsNoHistory && pane.analysisView !== null
        sourceComponent: pane.analysisView
    }
    Flickable {
        id: noHistoryScroller

        anchors.fill: parent
        visible: pane.showsNoHistory
        clip: true
        contentWidth: width
        contentHeight: noHistoryPanel.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Loader {
            id: noHistoryPanel

            x: Math.max(32, (noHistoryScroller.width - width) / 2)
            y: 32
            width: Math.min(680, noHistoryScroller.width - 64)
            active: pane.showsNoHistory
            sourceComponent: NoHistoryPanel {
                objectName: "dashboardNoHistory"
                noHistory: pane.noHistory
                onPathsRequested: pane.pathsSettingsRequested()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: !pane.showsAnalysis && pane.transcript.hasDetail

        TranscriptView {
            id: transcriptView
            transcript: pane.transcript
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Rectangle {
            visible: pane.composer.repliesEnabled
            color: Theme.subtleStroke
            implicitHeight: 1
            Layout.fillWidth: true
        }
        ComposerBar {
            objectName: "composerBar"
            visible: pane.composer.repliesEnabled
            composer: pane.composer
            conversationWritable: pane.transcript.conversationWritable
            conversationSourceKind: pane.transcript.conversationSourceKind
            Layout.fillWidth: true
        }
    }

    Column {
        id: placeholder
        objectName: "placeholder"
        visible: !pane.showsAnalysis && !pane.transcript.hasDetail && !pane.showsNoHistory
        anchors.centerIn: parent
        spacing: 10

        SymbolIcon {
            name: "text.bubble"
            size: 44
            color: Theme.tertiaryText
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            text: "Select a conversation"
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            color: Theme.secondaryText
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
