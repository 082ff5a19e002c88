import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The top of the sidebar while the skills manager is shown: the way back to the conversations,
// the workflow guide and a rescan of the skills (disabled while one runs).
Item {
    id: bar

    required property AppModel model
    // Asks the root view for the workflow guide sheet.
    signal workflowGuideRequested()

    implicitHeight: row.implicitHeight + 20

    // A symbol in a 28-point square on the toolbar's panel, without a hover change.
    component NavigationIconButton: IconButton {
        symbolSize: 14
        frameSize: 28
        opacity: enabled ? 1 : 0.45
        background: Panel {
            cornerRadius: 12
            fill: Theme.toolbarFill
            stroke: Theme.strongStroke
            lineWidth: 0.5
        }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        AbstractButton {
            id: back

            objectName: "skillsBackButton"
            hoverEnabled: true
            implicitHeight: 30
            leftPadding: 9
            rightPadding: 12
            Accessible.name: "Back to conversations"
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: "Back to conversations"
            onClicked: bar.model.skills.hideSkillsManager()

            background: Panel {
                cornerRadius: 10
                fill: back.hovered ? Theme.hoverFill : Theme.toolbarFill
                stroke: back.hovered ? Theme.strongStroke : Theme.subtleStroke
                lineWidth: 0.5
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
            }
            contentItem: RowLayout {
                spacing: 7
                opacity: back.pressed ? 0.7 : 1

                SymbolIcon {
                    name: "chevron.backward"
                    size: 11
                    color: Theme.secondaryText
                    Layout.alignment: Qt.AlignVCenter
                }
                Label {
                    text: "Conversations"
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                    Layout.alignment: Qt.AlignVCenter
                }
            }

            FocusRing {
                radius: 12
            }
        }
        Item {
            Layout.fillWidth: true
        }
        NavigationIconButton {
            objectName: "skillsGuideButton"
            symbol: "book.pages"
            label: "Using Tolva"
            onClicked: bar.workflowGuideRequested()
        }
        NavigationIconButton {
            objectName: "skillsRefreshButton"
            symbol: "arrow.clockwise"
            label: "Refresh skills"
            enabled: !bar.model.skills.isScanningSkills
            onClicked: bar.model.skills.scanSkills()
        }
    }
}
