import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// Before a prompt starts a new linked thread in another tool, the preamble that will seed it, for
// the user to read and edit. Return (outside the editor) sends; Cancel drops the pending seed.
Dialog {
    id: sheet

    required property ComposerModel composer

    modal: true
    closePolicy: Popup.NoAutoClose
    width: 760
    height: 500
    padding: 24
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    visible: composer.showSeedPreflight
    onClosed: {
        if (composer.showSeedPreflight)
            composer.cancelSeedPreflight()
    }

    background: Rectangle {
        radius: 12
        color: Theme.detailBackground
        border.color: Theme.strongStroke
        border.width: 0.5
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16

        Label {
            text: "Linked Thread Preamble"
            font.pixelSize: Typography.title2
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            text: "Tolva will seed a new " + sheet.composer.selectedConnectorName
                  + " thread with the preamble below instead of continuing this thread in place."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.body
            color: Theme.secondaryText
            Layout.fillWidth: true
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 280

            TextArea {
                id: editor
                padding: 10
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.family: Typography.monospaceFamily
                font.pixelSize: Typography.body
                color: Theme.primaryText
                background: Rectangle {
                    color: Theme.fieldFill
                    border.color: Theme.strongStroke
                    border.width: 1
                }
                Component.onCompleted: text = sheet.composer.seedPreflightText
                onTextChanged: {
                    if (text !== sheet.composer.seedPreflightText)
                        sheet.composer.editSeedPreflightText(text)
                }
                Connections {
                    target: sheet.composer
                    function onStateChanged() {
                        if (editor.text !== sheet.composer.seedPreflightText)
                            editor.text = sheet.composer.seedPreflightText
                    }
                }

                FocusRing {
                    always: true
                    radius: 8
                }
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                id: cancelButton
                text: "Cancel"
                onClicked: sheet.composer.cancelSeedPreflight()
            }
            ThemedButton {
                id: sendButton
                text: "Send"
                highlighted: true
                onClicked: sheet.composer.confirmSeedPreflight()
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.visible && !editor.activeFocus
        onActivated: sheet.composer.confirmSeedPreflight()
    }
}
