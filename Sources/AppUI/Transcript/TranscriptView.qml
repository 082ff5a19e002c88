import QtQuick
import QtQuick.Controls
import Tolva

// The transcript of the selected conversation: a list over the TranscriptModel's rows, built only
// for what is on screen. It scrolls by the wheel and its scroll bar (a drag selects text); it does
// not follow new messages or the live output. A message card shows its copy button while the
// pointer is over any of its rows.
Item {
    id: view

    required property TranscriptModel transcript
    readonly property alias list: list

    SegmentList {
        id: list

        objectName: "transcriptList"
        readonly property TranscriptModel transcript: view.transcript
        anchors.fill: parent

        // The card under the pointer.
        readonly property string hoveredCardID: {
            if (!pointer.hovered)
                return ""
            const position = pointer.point.position
            return transcript.cardIDAt(list.indexAt(position.x + list.contentX, position.y + list.contentY))
        }

        model: transcript
        // The kinds of row that hold a control the keys reach; Tab passes over the others
        // without building them.
        keyboardFocus.controlRole: "kind"
        keyboardFocus.controlRoleValues: ["image", "expandToggle", "groupHeader", "entryHeader"]
        // The padding above and below the rows (as header and footer, which the list's own
        // positioning keeps in view, unlike margins).
        header: Item {
            height: 16
        }
        footer: Item {
            height: 16
        }
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        HoverHandler {
            id: pointer
        }

        // No add or displaced transitions: opening a group inserts rows while the rows around it
        // change height, and a transition still running then leaves rows at the places it started
        // from, drawn over one another until the list is scrolled.

        // The row's roles as typed required properties: they are set once and follow changes, and
        // are not reset to undefined while a delegate is being released.
        delegate: Item {
            id: delegateItem

            required property int index
            required property string key
            required property string kind
            required property string cardID
            required property string cardStyle
            required property string bubbleRole
            required property bool cardStart
            required property bool cardEnd
            required property bool copyable
            required property string copyLabel
            required property string header
            required property int indent
            required property int gapAbove
            required property bool dividerAbove
            required property string textStyle
            required property string text
            required property string detail
            required property string summary
            required property string targetID
            required property bool expanded
            required property string imageSource
            required property string imageFormat
            required property string imageByteCount
            required property string imageDimensions
            required property real imageWidth
            required property real imageHeight

            width: ListView.view.width
            height: row.height

            TranscriptRow {
                id: row
                width: delegateItem.width
                transcript: list.transcript
                rowIndex: delegateItem.index
                rowKey: delegateItem.key
                kind: delegateItem.kind
                cardID: delegateItem.cardID
                cardStyle: delegateItem.cardStyle
                bubbleRole: delegateItem.bubbleRole
                cardStart: delegateItem.cardStart
                cardEnd: delegateItem.cardEnd
                copyable: delegateItem.copyable
                copyLabel: delegateItem.copyLabel
                header: delegateItem.header
                indent: delegateItem.indent
                gapAbove: delegateItem.gapAbove
                dividerAbove: delegateItem.dividerAbove
                textStyle: delegateItem.textStyle
                text: delegateItem.text
                detail: delegateItem.detail
                summary: delegateItem.summary
                targetID: delegateItem.targetID
                expanded: delegateItem.expanded
                imageSource: delegateItem.imageSource
                imageFormat: delegateItem.imageFormat
                imageByteCount: delegateItem.imageByteCount
                imageDimensions: delegateItem.imageDimensions
                imageWidth: delegateItem.imageWidth
                imageHeight: delegateItem.imageHeight
                cardHovered: list.hoveredCardID.length > 0 && list.hoveredCardID === delegateItem.cardID
            }
        }
    }
}
