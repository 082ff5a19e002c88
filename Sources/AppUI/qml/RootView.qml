import QtQuick
import QtQuick.Controls
import Tolva

// The content of the main window: a sidebar and a detail column. Asks the model to bootstrap the
// first time it is shown, and shows a start-up failure in its alert, the first-launch welcome and
// the workflow guide in their sheets.
Item {
    id: root

    required property AppModel model
    readonly property bool showsSkills: model.viewMode === AppModel.ViewMode.skills
    // The workflow guide sheet is shown while this is true; its buttons clear it.
    property bool showTolvaWorkflowGuide: false

    Component.onCompleted: root.model.bootstrap()

    SplitView {
        anchors.fill: parent

        Item {
            SplitView.preferredWidth: 360
            SplitView.minimumWidth: 280
            SplitView.maximumWidth: 520

            SidebarBackdrop {
                anchors.fill: parent
            }
            Loader {
                anchors.fill: parent
                active: root.showsSkills
                sourceComponent: Component {
                    SkillsSidebarList {
                        model: root.model
                    }
                }
            }
        }

        Rectangle {
            SplitView.fillWidth: true
            color: Theme.detailBackground

            DetailPane {
                anchors.fill: parent
                visible: !root.showsSkills
                model: root.model
                transcript: transcriptModel
                composer: composerModel
                analysisView: Component {
                    AnalysisView {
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
        refreshing: root.model.isRefreshing
        onFinished: root.model.dismissOnboarding()
    }
    WorkflowGuide {
        id: workflowGuide
        model: root.model
    }
    OnboardingSheet {
        id: onboardingSheet
        onboarding: onboardingFlow
        guide: workflowGuide
        visible: root.model.showOnboarding
    }
    WorkflowGuideSheet {
        id: workflowGuideSheet
        guide: workflowGuide
        visible: root.showTolvaWorkflowGuide
        onCloseRequested: root.showTolvaWorkflowGuide = false
    }

    Dialog {
        id: startupErrorAlert

        title: "Startup Error"
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: root.model.startupError.length > 0
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: Math.min(520, root.width - 48)
        standardButtons: Dialog.Ok
        onAccepted: root.model.dismissStartupError()

        Label {
            width: parent.width
            text: root.model.startupError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
