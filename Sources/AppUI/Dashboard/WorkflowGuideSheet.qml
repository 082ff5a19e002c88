import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// "Using Tolva": the workflow guide as a sheet of 900 × 720 points over the main window, less high
// in a lower window. Its body scrolls between the header and the button bar; every button closes
// it (`closeRequested`), "Open Skills" after switching the window to the skills manager. Return
// presses the bar's "Close"; Escape closes it too.
Dialog {
    id: sheet

    required property WorkflowGuide guide

    signal closeRequested

    modal: true
    closePolicy: Popup.NoAutoClose
    width: 900
    height: parent ? Math.min(720, parent.height - 24) : 720
    padding: 24
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0

    background: Rectangle {
        radius: 12
        color: Theme.detailBackground
        border.color: Theme.strongStroke
        border.width: 1  // half a pixel fades out on the sides that fall between pixels
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 16

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 8

                Label {
                    text: "Using Tolva"
                    font.pixelSize: Typography.title2
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.preferredWidth: 720
                    text: "Tolva works three ways: as a read-only CLI, as a bundled skill inside supported hosts, and as a linked-thread handoff when you want the app to launch a new coding conversation with transcript context."
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.body
                    color: Theme.secondaryText
                }
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                id: headerCloseButton
                Layout.alignment: Qt.AlignTop
                text: "Close"
                onClicked: sheet.closeRequested()
            }
        }

        ScrollView {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                width: body.availableWidth - 14
                spacing: 16

                WorkflowGuideContent {
                    Layout.fillWidth: true
                    guide: sheet.guide
                }
                WorkflowGuideCard {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    title: "Useful prompts after you invoke it"
                    subtitle: "Ask for concrete lookups so your agent can use Tolva's structured output as reference context."
                    symbol: "text.quote"

                    Repeater {
                        model: sheet.guide.prompts

                        Panel {
                            required property string modelData

                            Layout.fillWidth: true
                            implicitHeight: prompt.implicitHeight + 20
                            cornerRadius: 12
                            fill: Theme.recessedFill
                            stroke: "transparent"
                            lineWidth: 0.5

                            Label {
                                id: prompt
                                x: 12
                                y: 10
                                width: parent.width - 24
                                text: parent.modelData
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Typography.callout
                                color: Theme.primaryText
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            ThemedButton {
                id: openSkillsButton
                text: "Open Skills"
                onClicked: {
                    sheet.guide.openSkills()
                    sheet.closeRequested()
                }
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                id: closeButton
                text: "Close"
                highlighted: true
                onClicked: sheet.closeRequested()
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible
        onActivated: closeButton.clicked()
    }
    Shortcut {
        sequences: ["Escape"]
        enabled: sheet.visible
        onActivated: sheet.closeRequested()
    }
}
