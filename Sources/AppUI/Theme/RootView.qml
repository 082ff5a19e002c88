import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The content of the main window: the sidebar and the detail column of the model's mode, the
// detail's toolbar, the sheets and the start-up alert. It asks the model to bootstrap the first
// time it is shown and to read the open conversation again whenever the application comes back to
// the front, and it keeps the window's view state (the sidebar's width and list state, the search,
// the guide's flag) for as long as the window lives. The first-launch welcome and the workflow
// guide show in their sheets.
Item {
    id: root

    required property AppModel model
    // The workflow guide sheet is shown while this is true; its buttons clear it.
    property bool showTolvaWorkflowGuide: false
    // The stored width bounded to 280…520 at first; then the column's and the setting's changes.
    property real sidebarWidth: WindowRules.clampSidebarWidth(model.settings.sidebarWidth)
    readonly property bool showsSkills: model.viewMode === AppModel.ViewMode.skills
    readonly property bool showsConversation: model.viewMode === AppModel.ViewMode.conversations && transcriptModel.hasDetail
    readonly property alias sidebar: sidebar
    readonly property alias conversationList: conversationList
    readonly property alias sidebarSearch: sidebarSearch
    readonly property alias detailToolbar: detailToolbar
    readonly property alias statusLine: statusLine
    readonly property alias onboardingFlow: onboardingFlow
    // A view asks for the settings window at a tab (1: Paths).
    signal settingsRequested(int tab)

    Component.onCompleted: root.model.bootstrap()

    // The column reported a width (a drag of the divider, a resized window).
    function observeSidebarWidth(width) {
        const next = WindowRules.observedSidebarWidth(root.sidebarWidth, width)
        if (next === undefined)
            return
        root.sidebarWidth = next
        root.model.settings.updateSidebarWidth(next)
    }
    function applicationStateChanged(state) {
        if (state === Qt.ApplicationActive)
            root.model.library.loadSelectedConversation()
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            root.applicationStateChanged(Qt.application.state)
        }
    }
    // The stored width changed (another window, a reset): the column follows without storing it.
    Connections {
        target: root.model
        function onSettingsChanged() {
            const next = WindowRules.storedSidebarWidth(root.sidebarWidth, root.model.settings.sidebarWidth)
            if (next !== undefined)
                root.sidebarWidth = next
        }
    }
    onSidebarWidthChanged: {
        if (Math.abs(sidebarColumn.SplitView.preferredWidth - sidebarWidth) >= 1)
            sidebarColumn.SplitView.preferredWidth = sidebarWidth
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.windowBackground
    }

    // The keys of the window: ↑ and ↓ move through the conversation list, Page Up, Page Down, Home
    // and End scroll the transcript, Ctrl+F goes to the search. A text field that uses a key for
    // itself keeps it.
    Shortcut {
        sequences: ["Up"]
        enabled: root.model.viewMode === AppModel.ViewMode.conversations
        onActivated: sidebar.moveSelection(-1)
    }
    Shortcut {
        sequences: ["Down"]
        enabled: root.model.viewMode === AppModel.ViewMode.conversations
        onActivated: sidebar.moveSelection(1)
    }
    Shortcut {
        sequences: ["PgUp"]
        enabled: root.showsConversation
        onActivated: detailPane.transcriptView.list.scrollPages(-1)
    }
    Shortcut {
        sequences: ["PgDown"]
        enabled: root.showsConversation
        onActivated: detailPane.transcriptView.list.scrollPages(1)
    }
    Shortcut {
        sequences: ["Home"]
        enabled: root.showsConversation
        onActivated: detailPane.transcriptView.list.scrollToStart()
    }
    Shortcut {
        sequences: ["End"]
        enabled: root.showsConversation
        onActivated: detailPane.transcriptView.list.scrollToEnd()
    }
    Shortcut {
        sequences: [StandardKey.Find]
        enabled: !root.showsSkills
        onActivated: sidebar.focusSearch()
    }

    // The detail column's toolbar, over the top of that column. It comes before the split view
    // among the root's children because Tab follows that order: the toolbar first, as it stands
    // at the top of the window, then the sidebar from its top, the transcript and the composer.
    DetailToolbar {
        id: detailToolbar
        z: 1
        x: split.x + detailColumn.x
        width: detailColumn.width
        height: implicitHeight
        model: root.model
        launcher: openInLauncher
        showsConversation: root.showsConversation
    }

    SplitView {
        id: split
        anchors.fill: parent

        // A hairline divider whose grip reaches 6 points to each side.
        handle: Rectangle {
            implicitWidth: 1
            color: Theme.subtleStroke
            containmentMask: Item {
                x: -6
                width: 12
                height: split.height
            }
        }

        Item {
            id: sidebarColumn
            SplitView.preferredWidth: root.sidebarWidth
            SplitView.minimumWidth: 280
            SplitView.maximumWidth: 520
            // The user's drags of the divider; resizing while the skills are shown is neither
            // stored nor mirrored.
            onWidthChanged: {
                if (split.resizing && !root.showsSkills)
                    root.observeSidebarWidth(width)
            }

            SidebarBackdrop {
                anchors.fill: parent
            }
            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ConversationSidebar {
                        id: sidebar
                        anchors.fill: parent
                        visible: !root.showsSkills
                        model: root.model
                        sidebarList: conversationList
                        search: sidebarSearch
                        sidebarWidth: root.sidebarWidth
                    }
                    // The skills manager's sidebar: its navigation bar over the skills.
                    Loader {
                        anchors.fill: parent
                        active: root.showsSkills
                        sourceComponent: Component {
                            ColumnLayout {
                                spacing: 0

                                SkillsNavigationBar {
                                    objectName: "skillsNavigationBar"
                                    Layout.fillWidth: true
                                    model: root.model
                                    onWorkflowGuideRequested: root.showTolvaWorkflowGuide = true
                                }
                                Rectangle {
                                    Layout.fillWidth: true
                                    implicitHeight: 1
                                    color: Theme.subtleStroke
                                }
                                SkillsSidebarList {
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    model: root.model
                                }
                            }
                        }
                    }
                }
                StatusLine {
                    id: statusLine
                    Layout.fillWidth: true
                    model: root.model
                }
            }
        }

        ColumnLayout {
            id: detailColumn
            SplitView.fillWidth: true
            spacing: 0

            // The toolbar's place; the toolbar itself, a child of the root, lies over it.
            Item {
                implicitHeight: detailToolbar.implicitHeight
                Layout.fillWidth: true
            }
            Rectangle {
                color: Theme.detailBackground
                Layout.fillWidth: true
                Layout.fillHeight: true

                DetailPane {
                    id: detailPane
                    anchors.fill: parent
                    visible: !root.showsSkills
                    model: root.model
                    noHistory: noHistory
                    onPathsSettingsRequested: root.settingsRequested(1)
                    transcript: transcriptModel
                    composer: composerModel
                    analysisView: Component {
                        AnalysisView {
                            objectName: "analysisView"
                            dashboard: analysisDashboard
                        }
                    }
                }
                Loader {
                    anchors.fill: parent
                    active: root.showsSkills
                    sourceComponent: Component {
                        SkillsManagerDetailPane {
                            model: root.model
                        }
                    }
                }
            }
        }
    }

    ConversationListModel {
        id: conversationList
        appModel: root.model
        onWorkflowGuideRequested: root.showTolvaWorkflowGuide = true
    }
    SidebarSearch {
        id: sidebarSearch
        appModel: root.model
    }
    // Back from the skills manager to the conversations, as its back button does; not while one
    // of its sheets or alerts has the keys.
    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: root.showsSkills && !root.showTolvaWorkflowGuide && !root.model.skills.showUninstallAllConfirmation
        onActivated: root.model.skills.hideSkillsManager()
    }
    OpenInLauncher {
        id: openInLauncher
        appModel: root.model
    }
    AnalysisDashboard {
        id: analysisDashboard
    }
    AnalysisModelBridge {
        model: root.model
        dashboard: analysisDashboard
    }
    TranscriptModel {
        id: transcriptModel
        appModel: root.model
    }
    ComposerModel {
        id: composerModel
        appModel: root.model
    }
    SeedPreflightSheet {
        composer: composerModel
    }

    // The first-launch welcome, while the model says so; its step is kept for the root view's life.
    OnboardingFlow {
        id: onboardingFlow
        refreshing: root.model.library.isRefreshing
        onFinished: root.model.settings.dismissOnboarding()
    }
    Connections {
        target: root.model.library
        function onLibraryChanged() {
            onboardingFlow.noteLibraryChanged()
        }
    }
    WorkflowGuide {
        id: workflowGuide
        model: root.model.skills
    }
    // Whether the sync found no history at all, and where it looked.
    NoHistoryFound {
        id: noHistory
        appModel: root.model
    }
    OnboardingSheet {
        id: onboardingSheet
        onboarding: onboardingFlow
        guide: workflowGuide
        noHistory: noHistory
        onPathsSettingsRequested: root.settingsRequested(1)
        visible: root.model.settings.showOnboarding
    }
    WorkflowGuideSheet {
        id: workflowGuideSheet
        objectName: "workflowGuideSheet"
        guide: workflowGuide
        visible: root.showTolvaWorkflowGuide
        onCloseRequested: root.showTolvaWorkflowGuide = false
    }

    AlertDialog {
        id: startupErrorAlert

        objectName: "startupErrorAlert"
        title: "Startup Error"
        // Alerts stand above every sheet (the first launch's welcome opens at the same time).
        z: 10
        closePolicy: Popup.NoAutoClose
        visible: root.model.startupError.length > 0
        width: Math.min(520, root.width - 48)
        onAccepted: root.model.dismissStartupError()

        Label {
            width: parent.width
            text: root.model.startupError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.primaryText
        }
    }
}
