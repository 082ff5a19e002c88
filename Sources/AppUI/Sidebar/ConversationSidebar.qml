import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The sidebar of the conversations and the analysis: one list over the ConversationListModel's
// rows (the action rows, the "Threads" header with the search, then the project groups or every
// conversation), on the sidebar's gradient, with the empty state over it when the query found
// nothing. Only the rows on screen are built.
//
// The list opens at its top and stays there while rows arrive and take their heights, until the
// user scrolls it or a conversation chosen elsewhere (a flagged conversation of the dashboard) has
// to be brought into view; a chosen row already in view is never scrolled to, and a refresh of the
// library never moves the list.
Item {
    id: sidebar

    required property AppModel model
    required property ConversationListModel sidebarList
    required property SidebarSearch search
    property real sidebarWidth: 360
    readonly property alias listView: listView
    // The list is held at its top (see above).
    property bool holdsTop: true

    // The built item of the list's row (an action row, a header, a conversation row…), or null
    // while the row is not built.
    function rowItemAt(index) {
        const row = listView.itemAtIndex(index)
        return row ? row.rowContent : null
    }
    // ↑ and ↓: the conversation before or after the selected one is selected, as a click on it
    // would, and brought into view.
    function moveSelection(step) {
        const id = sidebar.sidebarList.adjacentConversationID(step)
        if (id.length === 0)
            return
        sidebar.model.library.selectConversation(id)
        const row = sidebar.sidebarList.rowOfConversation(id)
        if (row >= 0)
            listView.positionViewAtIndex(row, ListView.Contain)
    }
    // The search field opened, in view and focused.
    function focusSearch() {
        sidebar.search.expand()
        listView.positionViewAtBeginning()
        Qt.callLater(() => {
            for (let i = 0; i < listView.count; ++i) {
                const item = sidebar.rowItemAt(i)
                if (item && item.objectName === "threadsHeader") {
                    item.focusSearch()
                    return
                }
            }
        })
    }

    // Above the first row by the list's top margin, as a list opens.
    function holdTop() {
        if (sidebar.holdsTop)
            listView.contentY = listView.originY - listView.topMargin
    }
    // The selected conversation's row, once the rows show the selection. Rows far from the view
    // take their real heights only once built, so the row is sought again after the next layouts.
    function showSelection(looks) {
        const row = sidebar.sidebarList.rowOfConversation(sidebar.model.library.selectedConversationID)
        if (row < 0)
            return
        const top = listView.contentY
        listView.positionViewAtIndex(row, ListView.Contain)
        if (listView.contentY !== top)
            sidebar.holdsTop = false
        if (looks > 1)
            Qt.callLater(() => sidebar.showSelection(looks - 1))
    }

    Connections {
        target: sidebar.model.library
        function onConversationChosen() {
            Qt.callLater(() => sidebar.showSelection(3))
        }
    }

    SidebarBackdrop {
        anchors.fill: parent
    }

    SegmentList {
        id: listView
        objectName: "conversationList"
        anchors.fill: parent
        topMargin: 8
        bottomMargin: 12
        model: sidebar.sidebarList
        cacheBuffer: 400
        ScrollBar.vertical: ScrollBar {
            objectName: "conversationListScrollBar"
            onPressedChanged: {
                if (pressed)
                    sidebar.holdsTop = false
            }
        }
        onScrolledByUser: sidebar.holdsTop = false
        onCountChanged: sidebar.holdTop()
        onContentHeightChanged: sidebar.holdTop()

        // Collapsing a group, showing more, a pin or a reorder: rows slide to their new places.
        displaced: Transition {
            NumberAnimation { property: "y"; duration: 180; easing.type: Easing.InOutQuad }
        }
        move: Transition {
            NumberAnimation { property: "y"; duration: 180; easing.type: Easing.InOutQuad }
        }

        delegate: Item {
            id: row

            required property int index
            required property string kind
            required property string key
            required property string title
            required property string symbol
            required property string action
            required property bool active
            required property bool disabled
            required property string groupKey
            required property string projectPath
            required property string customLabel
            required property string defaultName
            required property bool expanded
            required property string conversationID
            required property string sourceKind
            required property string ageText
            required property string dateToolTip
            required property bool pinned
            required property bool selected
            required property string selectLabel
            required property bool showingAll
            readonly property Item rowContent: content.item

            // The rows' insets: 1 point above and below, 6 leading, 4 trailing.
            width: ListView.view.width
            height: content.item ? content.item.implicitHeight + 2 : 0

            Loader {
                id: content
                x: 6
                y: 1
                width: row.width - 10
                sourceComponent: {
                    switch (row.kind) {
                    case "action": return actionRow
                    case "threadsHeader": return threadsHeader
                    case "groupHeader": return groupHeader
                    case "conversation": return conversationRow
                    case "overflow": return overflowRow
                    }
                    return null
                }
            }

            Component {
                id: actionRow
                SidebarActionRow {
                    objectName: "actionRow"
                    text: row.title
                    symbol: row.symbol
                    active: row.active
                    enabled: !row.disabled
                    onClicked: sidebar.sidebarList.activateAction(row.action)
                }
            }
            Component {
                id: threadsHeader
                ThreadsHeader {
                    objectName: "threadsHeader"
                    search: sidebar.search
                    sidebarWidth: sidebar.sidebarWidth
                }
            }
            Component {
                id: groupHeader
                ProjectGroupHeader {
                    objectName: "groupHeader"
                    model: sidebar.model
                    sidebarList: sidebar.sidebarList
                    dragProxy: sidebarDragProxy
                    groupKey: row.groupKey
                    title: row.title
                    projectPath: row.projectPath
                    customLabel: row.customLabel
                    defaultName: row.defaultName
                    expanded: row.expanded
                }
            }
            Component {
                id: conversationRow
                ConversationRow {
                    objectName: "conversationRow"
                    model: sidebar.model
                    conversationID: row.conversationID
                    title: row.title
                    sourceKind: row.sourceKind
                    ageText: row.ageText
                    dateToolTip: row.dateToolTip
                    selectLabel: row.selectLabel
                    pinned: row.pinned
                    selected: row.selected
                }
            }
            Component {
                id: overflowRow
                ProjectGroupOverflowRow {
                    objectName: "overflowRow"
                    text: row.title
                    symbol: row.symbol
                    onClicked: sidebar.sidebarList.toggleProjectGroupPreview(row.groupKey)
                }
            }
        }
    }

    Column {
        id: emptyState
        objectName: "emptyState"
        visible: sidebar.sidebarList.showsEmptyState
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8

        SymbolIcon {
            name: sidebar.sidebarList.emptyStateSymbol
            size: 34
            color: Theme.tertiaryText
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            objectName: "emptyStateTitle"
            text: sidebar.sidebarList.emptyStateTitle
            textFormat: Text.PlainText
            font.pixelSize: Typography.title3
            font.weight: Font.DemiBold
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            width: parent.width
        }
        Label {
            objectName: "emptyStateDescription"
            visible: text.length > 0
            text: sidebar.sidebarList.emptyStateDescription
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.pixelSize: Typography.caption
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            width: parent.width
        }
    }

    DragProxy {
        id: sidebarDragProxy
    }
}
