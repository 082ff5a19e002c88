import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One conversation in the sidebar: the pin, the title, the source's badge, the age and the archive
// button. The pin and archive buttons show under the pointer and on the selected row (a pinned row
// keeps its filled pin), keeping their places while hidden. Clicking anywhere else opens it. The
// keys reach the row itself, and its pin and archive buttons only while it is the selected row: a
// row that stops being selected gives their focus back to itself.
Item {
    id: conversationRow

    required property AppModel model
    property string conversationID: ""
    property string title: ""
    property string sourceKind: ""
    property string ageText: ""
    property string dateToolTip: ""
    property string selectLabel: ""
    property bool pinned: false
    property bool selected: false
    readonly property bool hovered: hover.hovered
    readonly property string fillToken: WindowRules.rowFill(selected, hovered)
    readonly property string borderToken: WindowRules.rowBorder(selected)

    implicitHeight: content.implicitHeight + 12

    onSelectedChanged: {
        if (!selected && (pinButton.activeFocus || archiveButton.activeFocus))
            selectButton.forceActiveFocus(Qt.TabFocusReason)
    }

    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: conversationRow.fillToken ? Theme[conversationRow.fillToken] : "transparent"
        border.width: 0.5
        border.color: conversationRow.borderToken ? Theme[conversationRow.borderToken] : "transparent"
    }

    // The whole row opens the conversation; the two buttons lie over it.
    AbstractButton {
        id: selectButton
        objectName: "selectButton"
        anchors.fill: parent
        background: null
        Accessible.name: conversationRow.selectLabel
        onClicked: conversationRow.model.library.selectConversation(conversationRow.conversationID)

        FocusRing {
            radius: 13
        }
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        IconButton {
            id: pinButton
            objectName: "pinButton"
            focusPolicy: conversationRow.selected ? Qt.StrongFocus : Qt.NoFocus
            symbol: WindowRules.pinSymbol(conversationRow.pinned)
            symbolSize: 11
            frameSize: 14
            color: conversationRow.pinned ? Theme.accent : Theme.secondaryText
            shown: WindowRules.showsPinButton(conversationRow.pinned, conversationRow.hovered,
                                              conversationRow.selected)
            label: WindowRules.pinLabel(conversationRow.pinned)
            showsToolTip: false
            onClicked: conversationRow.model.library.togglePinnedConversation(conversationRow.conversationID)
        }
        Label {
            objectName: "title"
            text: conversationRow.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.body
            color: Theme.primaryText
            Layout.fillWidth: true
        }
        SourceBadge {
            sourceKind: conversationRow.sourceKind
            size: 14
        }
        RelativeAgeLabel {
            text: conversationRow.ageText
            toolTip: conversationRow.dateToolTip
        }
        IconButton {
            id: archiveButton
            objectName: "archiveButton"
            focusPolicy: conversationRow.selected ? Qt.StrongFocus : Qt.NoFocus
            symbol: "archivebox"
            symbolSize: 12
            frameSize: 16
            shown: WindowRules.showsArchiveButton(conversationRow.hovered, conversationRow.selected)
            label: "Archive conversation"
            showsToolTip: false
            onClicked: conversationRow.model.library.archiveConversation(conversationRow.conversationID)
        }
    }
}
