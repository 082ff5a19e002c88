import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The project folder's actions, beside its header's actions button: the folder's label (its field
// opens holding the stored label, focused; Return saves), copying all its conversations, showing
// it in the file manager and archiving it. Closing it any other way saves nothing.
Popup {
    id: popover

    required property AppModel model
    property string projectPath: ""
    property string customLabel: ""
    property string defaultName: ""

    width: 280
    padding: 14
    modal: false
    focus: true
    margins: 8  // kept inside the window
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: labelField.text = popover.customLabel
    onOpened: labelField.forceActiveFocus()

    function saveLabel() {
        const label = labelField.text
        popover.close()
        popover.model.library.setProjectFolderLabel(label, popover.projectPath)
    }

    background: PopoverBackground {
        cornerRadius: 12
    }

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            text: "Project Folder"
            font.pixelSize: Typography.headline
            font.bold: true
            color: Theme.primaryText
        }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true

            Label {
                text: "Folder label"
                font.pixelSize: Typography.caption
                color: Theme.secondaryText
            }
            TextField {
                id: labelField
                objectName: "folderLabelField"
                placeholderText: popover.defaultName
                placeholderTextColor: Theme.tertiaryText
                color: Theme.primaryText
                selectByMouse: true
                font.pixelSize: Typography.body
                Layout.fillWidth: true
                background: Rectangle {
                    implicitHeight: 26
                    radius: 6
                    color: Theme.fieldFill
                    border.color: Theme.strongStroke
                    border.width: 0.5
                }
                onAccepted: popover.saveLabel()

                FocusRing {
                    always: true
                    radius: 8
                }
            }
            Label {
                text: "This only changes the label shown inside Tolva."
                font.pixelSize: Typography.caption2
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true

            TextButton {
                objectName: "saveLabelButton"
                text: "Save Label"
                pixelSize: Typography.body
                semibold: false
                color: Theme.primaryText
                onClicked: popover.saveLabel()
            }
            TextButton {
                objectName: "copyAllButton"
                text: "Copy All Conversations"
                pixelSize: Typography.body
                semibold: false
                color: Theme.primaryText
                onClicked: {
                    popover.close()
                    popover.model.library.copyProjectConversations(popover.projectPath, function(copied) {})
                }
            }
            TextButton {
                objectName: "openInFinderButton"
                text: "Open in Files"
                pixelSize: Typography.body
                semibold: false
                color: Theme.primaryText
                onClicked: {
                    popover.close()
                    popover.model.library.openProjectFolderInFinder(popover.projectPath)
                }
            }
            TextButton {
                objectName: "archiveFolderButton"
                text: "Archive Folder"
                pixelSize: Typography.body
                semibold: false
                color: Theme.warningText
                onClicked: {
                    popover.close()
                    popover.model.library.archiveProjectFolder(popover.projectPath)
                }
            }
        }
        Rectangle {
            visible: popover.projectPath.length > 0
            color: Theme.subtleStroke
            implicitHeight: 1
            Layout.fillWidth: true
        }
        TextEdit {
            visible: popover.projectPath.length > 0
            text: popover.projectPath
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.pixelSize: Typography.caption2
            color: Theme.secondaryText
            selectionColor: Theme.selectionFill
            selectedTextColor: Theme.primaryText
            Layout.fillWidth: true
            Layout.maximumHeight: fontInfo.height * 3
            clip: true
            FontMetrics {
                id: fontInfo
                font.pixelSize: Typography.caption2
            }
        }
    }
}
