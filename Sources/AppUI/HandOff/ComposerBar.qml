import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The composer under an open conversation: the connector to hand the prompt to (continuing the
// conversation in its own tool, or spawning a linked thread in another), the prompt, and the
// send's progress and status. It only shows the composer model's state and passes on the user's
// actions.
Item {
    id: bar

    required property ComposerModel composer
    property bool conversationWritable: false
    property string conversationSourceKind: ""

    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: bar.width - 32
        spacing: 10

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            Label {
                objectName: "composerHeader"
                text: bar.composer.headerText(bar.conversationWritable, bar.conversationSourceKind,
                                              bar.composer.selectedConnectorKind)
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: Theme.secondaryText
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
            }
            ThemedComboBox {
                id: connectorPicker
                Accessible.name: "Connector"
                model: bar.composer.connectors
                textRole: "name"
                valueRole: "kind"
                currentIndex: bar.composer.selectedConnectorIndex
                onActivated: bar.composer.updateSelectedConnector(currentValue)
                Layout.preferredWidth: 240
            }
        }

        // The field's frame and focus ring lie beside the scroll view, which clips what it holds.
        Item {
            Layout.fillWidth: true
            // Three to eight lines, then it scrolls.
            Layout.preferredHeight: Math.max(3, Math.min(8, prompt.lineCount)) * prompt.lineHeight
                                    + prompt.topPadding + prompt.bottomPadding

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Theme.fieldFill
                border.color: Theme.strongStroke
                border.width: 0.5
            }
            ScrollView {
                id: promptScroll
                anchors.fill: parent

                TextArea {
                    id: prompt
                    objectName: "composerField"

                    readonly property real lineHeight: fontInfo.height
                    FontMetrics {
                        id: fontInfo
                        font: prompt.font
                    }

                    // Tab and Shift+Tab move the keys on as from every other control, so they never
                    // stay caught here; Ctrl+Tab types a tab into the draft.
                    function passTab(event, forward) {
                        if (event.modifiers & Qt.ShiftModifier)
                            forward = false
                        if (forward && (event.modifiers & Qt.ControlModifier)) {
                            prompt.remove(prompt.selectionStart, prompt.selectionEnd)
                            prompt.insert(prompt.cursorPosition, "\t")
                            return
                        }
                        const next = prompt.nextItemInFocusChain(forward)
                        if (next)
                            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    }
                    Keys.onTabPressed: event => prompt.passTab(event, true)
                    Keys.onBacktabPressed: event => prompt.passTab(event, false)

                    placeholderText: "Reply or continue the conversation…"
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Typography.body
                    color: Theme.primaryText
                    placeholderTextColor: Theme.tertiaryText
                    selectByMouse: true
                    background: null
                    Component.onCompleted: text = bar.composer.composerText
                    onTextChanged: {
                        if (text !== bar.composer.composerText)
                            bar.composer.editComposerText(text)
                    }
                    Connections {
                        target: bar.composer
                        function onStateChanged() {
                            if (prompt.text !== bar.composer.composerText)
                                prompt.text = bar.composer.composerText
                        }
                    }
                }
            }
            FocusRing {
                control: prompt
                always: true
                radius: 8
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true

            BusyIndicator {
                objectName: "progress"
                running: visible
                visible: bar.composer.isSending || bar.composer.isRefreshing
                implicitWidth: 18
                implicitHeight: 18
                Layout.alignment: Qt.AlignVCenter
            }
            Label {
                objectName: "composerStatus"
                readonly property bool showsError: bar.composer.writerError.length > 0
                text: showsError ? bar.composer.writerError : bar.composer.writerStatus
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                color: showsError ? "#c62828" : Theme.secondaryText
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            ThemedButton {
                objectName: "sendButton"
                text: "Send"
                enabled: bar.composer.canSend
                highlighted: true
                onClicked: bar.composer.beginSend()
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }
}
