import QtQuick
import QtQuick.Controls
import Tolva

// The open conversation's toolbar: a capsule with the open-in launcher (when the conversation has
// a folder to open), copy and download. A copy or an export that succeeded turns its button into a
// check mark for 1.5 seconds; another success meanwhile starts the period again.
Panel {
    id: toolbar

    required property AppModel model
    required property OpenInLauncher launcher
    property bool didCopyConversation: false
    property bool didExportConversation: false
    readonly property alias launcherButton: launcherButton

    cornerRadius: 14
    fill: Theme.toolbarFill
    stroke: Theme.subtleStroke
    lineWidth: 0.5
    implicitWidth: buttons.implicitWidth + 8
    implicitHeight: buttons.implicitHeight + 8

    function copyConversation() {
        toolbar.model.library.copySelectedConversation(function(copied) {
            if (copied)
                toolbar.showCopyConversationFeedback()
        })
    }
    function exportConversation() {
        toolbar.model.library.exportSelectedConversation(function(exported) {
            if (exported)
                toolbar.showExportConversationFeedback()
        })
    }
    function showCopyConversationFeedback() {
        didCopyConversation = true
        copyFeedback.restart()
    }
    function showExportConversationFeedback() {
        didExportConversation = true
        exportFeedback.restart()
    }

    Timer {
        id: copyFeedback
        interval: 1500
        onTriggered: toolbar.didCopyConversation = false
    }
    Timer {
        id: exportFeedback
        interval: 1500
        onTriggered: toolbar.didExportConversation = false
    }

    Row {
        id: buttons
        anchors.centerIn: parent
        spacing: 3

        OpenInLauncherButton {
            id: launcherButton
            objectName: "openInButton"
            launcher: toolbar.launcher
            visible: toolbar.launcher.canOpenConversation && toolbar.launcher.destinations.length > 0
        }
        ToolbarActionButton {
            objectName: "copyConversationButton"
            symbol: toolbar.didCopyConversation ? "checkmark" : "doc.on.doc"
            helpText: toolbar.didCopyConversation ? "Copied" : "Copy conversation"
            accessibleLabel: "Copy conversation"
            active: toolbar.didCopyConversation
            symbolScale: toolbar.didCopyConversation ? 0.96 : 0.9
            onClicked: toolbar.copyConversation()
        }
        ToolbarActionButton {
            objectName: "exportConversationButton"
            symbol: toolbar.didExportConversation ? "checkmark" : "square.and.arrow.down"
            helpText: toolbar.didExportConversation ? "Exported" : "Download conversation"
            accessibleLabel: "Download conversation"
            active: toolbar.didExportConversation
            symbolScale: toolbar.didExportConversation ? 0.96 : 0.94
            onClicked: toolbar.exportConversation()
        }
    }
}
