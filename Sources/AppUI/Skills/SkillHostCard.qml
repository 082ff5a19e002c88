import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One host's card in a skill's installation status: the host, whether the skill is installed
// there, how it is invoked there, and the button that removes the host's copy or installs the
// skill into it. `entry` is one of SkillsManagerPresenter.hostCards.
Panel {
    id: card

    property var entry: ({ host: "", name: "", installed: false, statusText: "", syntax: "", action: "" })

    signal installRequested(string host)
    signal removeRequested(string host)

    cornerRadius: 10
    fill: Theme.recessedFill
    stroke: "transparent"
    lineWidth: 0.5
    implicitHeight: column.implicitHeight + 20

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: card.entry.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            SymbolIcon {
                name: card.entry.installed ? "checkmark.circle.fill" : "circle.dashed"
                size: Typography.body + 1
                color: card.entry.installed ? Theme.success : Theme.secondaryText
            }
        }
        Label {
            Layout.topMargin: -6
            text: card.entry.statusText
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption2
            color: Theme.secondaryText
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: "Skill syntax"
                font.pixelSize: Typography.caption2
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }
            TextEdit {
                objectName: "skillSyntax"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: card.entry.syntax
                font.pixelSize: Typography.caption
                font.family: Typography.monospaceFamily
                color: Theme.primaryText
                selectionColor: Theme.selectionFill
                selectedTextColor: Theme.primaryText
            }
        }
        CompactButton {
            objectName: "hostCardAction"
            visible: card.entry.action.length > 0
            mini: true
            destructive: card.entry.action === "remove"
            text: card.entry.action === "remove" ? "Remove" : "Install"
            onClicked: card.entry.action === "remove" ? card.removeRequested(card.entry.host)
                                                      : card.installRequested(card.entry.host)
        }
    }
}
