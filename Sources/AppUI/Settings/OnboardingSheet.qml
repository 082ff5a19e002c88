import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The first-launch welcome over the main window: one of the three steps of `onboarding` at a time on an
// opaque panel of 840 points, its height following the step up to the window's: a step taller than
// that scrolls, while the "Back" and default buttons stay at the panel's foot. It has no close
// button: "Start Exploring" ends it through the model. Return presses the step's default button.
Dialog {
    id: sheet

    required property OnboardingFlow onboarding
    required property WorkflowGuide guide
    // When the first sync found no history, the welcome says so in place of its ready line.
    property NoHistoryFound noHistory: null
    readonly property bool showsNoHistory: noHistory !== null && noHistory.shown
    signal pathsSettingsRequested()

    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 0
    width: 888
    height: Math.min(panel.implicitHeight + 48, parent ? parent.height : panel.implicitHeight + 48)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    background: null

    Behavior on height {
        NumberAnimation {
            duration: 250
            easing.type: Easing.InOutQuad
        }
    }

    contentItem: Item {
        // The window's own background under the panel's translucent fill: nothing behind the sheet
        // shows through it.
        Rectangle {
            anchors.fill: panel
            radius: panel.cornerRadius
            color: Theme.windowBackground
        }
        Panel {
            id: panel

            x: 24
            y: 24
            width: 840
            height: parent.height - 48
            implicitHeight: step.implicitHeight + body.spacing + buttons.implicitHeight + 72
            cornerRadius: 28
            fill: Theme.toolbarFill
            stroke: Theme.strongStroke
            // A whole pixel: a half-pixel border fades out on one side at this scale.
            lineWidth: 1

            ColumnLayout {
                id: body

                anchors.fill: parent
                anchors.margins: 36
                spacing: sheet.onboarding.step === OnboardingSteps.Step.welcome ? 28 : 20

                Flickable {
                    id: scroller

                    objectName: "onboardingStepScroller"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // Into the panel's padding on the right, where the scroll bar goes.
                    Layout.rightMargin: -scroller.kScrollBarRoom
                    clip: true
                    contentWidth: width
                    contentHeight: step.implicitHeight
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: scroller.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    readonly property int kScrollBarRoom: 24

                    Loader {
                        id: step

                        width: scroller.width - scroller.kScrollBarRoom
                        sourceComponent: {
                            switch (sheet.onboarding.step) {
                            case OnboardingSteps.Step.welcome: return welcomeStep
                            case OnboardingSteps.Step.workflow: return workflowStep
                            case OnboardingSteps.Step.features: return featuresStep
                            }
                            return null
                        }
                        // Each step opens at its top, wherever the one before was scrolled to.
                        onLoaded: scroller.contentY = scroller.originY
                    }
                }
                OnboardingButtons {
                    id: buttons

                    Layout.fillWidth: true
                    onboarding: sheet.onboarding
                }
            }
        }
    }

    Component {
        id: welcomeStep

        ColumnLayout {
            spacing: 28

            Rectangle {
                objectName: "fallbackAppIcon"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 120
                implicitHeight: 120
                radius: 0.24 * 120
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "sparkles.square.fill"
                    size: 0.72 * 120
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 14

                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: sheet.onboarding.welcomeTitle
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.largeTitle
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: "Your earnest companion to navigating powerful AI tools."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.title3
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(implicitWidth, 560)
                    text: "Analyze what skills, tools, system prompts, and models your various AI tools are using under the hood, in one place, and improve their performance."
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.body
                    color: Theme.secondaryText
                }
            }
            RowLayout {
                objectName: "statusLine"
                visible: !sheet.showsNoHistory
                Layout.alignment: Qt.AlignHCenter
                spacing: 10

                BusyIndicator {
                    visible: sheet.onboarding.showsProgress
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                    palette.dark: Theme.secondaryText
                }
                Label {
                    objectName: "welcomeStatusText"
                    text: sheet.onboarding.statusLine
                    font.pixelSize: Typography.callout
                    color: Theme.secondaryText
                }
            }
            Loader {
                Layout.fillWidth: true
                Layout.leftMargin: 60
                Layout.rightMargin: 60
                active: sheet.showsNoHistory
                visible: active
                sourceComponent: NoHistoryPanel {
                    objectName: "welcomeNoHistory"
                    noHistory: sheet.noHistory
                    onPathsRequested: sheet.pathsSettingsRequested()
                }
            }
        }
    }

    Component {
        id: workflowStep

        ColumnLayout {
            spacing: 20

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                Label {
                    text: "Use Tolva from Codex, Claude Code, and more"
                    font.pixelSize: Typography.title2
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: "Tolva ships as both a read-only CLI and a bundled skill, so you can search old threads, inspect usage, and pull in cross-conversation context wherever you already work."
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.body
                    color: Theme.secondaryText
                }
            }
            WorkflowGuideContent {
                Layout.fillWidth: true
                guide: sheet.guide
            }
        }
    }

    Component {
        id: featuresStep

        ColumnLayout {
            spacing: 20

            Label {
                text: sheet.onboarding.featuresTitle
                textFormat: Text.PlainText
                font.pixelSize: Typography.title2
                font.bold: true
                color: Theme.primaryText
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 20

                OnboardingFeatureRow {
                    Layout.fillWidth: true
                    feature: sheet.onboarding.features[0]
                }
                SupportedToolsGrid {
                    Layout.fillWidth: true
                    Layout.leftMargin: 46
                    sources: sheet.onboarding.supportedSources
                }
                Repeater {
                    model: sheet.onboarding.features.slice(1)

                    OnboardingFeatureRow {
                        required property var modelData
                        Layout.fillWidth: true
                        feature: modelData
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible
        onActivated: sheet.onboarding.activateDefault()
    }
}
