import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The window's toolbar over the detail column: the detail's title and subtitle ("Analyze usage",
// the skill open in the skills manager, or the open conversation's title and project folder) and,
// while a conversation is shown, its toolbar.
Rectangle {
    id: bar

    required property AppModel model
    required property OpenInLauncher launcher
    property bool showsConversation: false
    readonly property alias conversationToolbar: conversationToolbar
    // The model's answers; they follow its mode and the open conversation.
    readonly property string title: {
        bar.model.viewMode
        bar.model.library.detailConversationID
        bar.model.skills.selectedSkillID  // also follows every scan
        return WindowRules.navigationTitle(bar.model)
    }
    readonly property string subtitle: {
        bar.model.viewMode
        bar.model.library.detailConversationID
        return WindowRules.navigationSubtitle(bar.model)
    }

    implicitHeight: 52
    color: Theme.windowBackground

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: conversationToolbar.left
        anchors.leftMargin: 20
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        Label {
            objectName: "navigationTitle"
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.headline
            font.bold: true
            color: Theme.primaryText
            Layout.fillWidth: true
        }
        Label {
            objectName: "navigationSubtitle"
            visible: text.length > 0
            text: bar.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Typography.caption
            color: Theme.secondaryText
            Layout.fillWidth: true
        }
    }

    ConversationToolbar {
        id: conversationToolbar
        objectName: "conversationToolbar"
        visible: bar.showsConversation
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        model: bar.model
        launcher: bar.launcher
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.subtleStroke
    }
}
