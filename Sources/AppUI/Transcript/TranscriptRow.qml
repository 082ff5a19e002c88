import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One row of the transcript: a slice of a card (a message bubble, an internal-activity group, the
// live output or a diagnostic panel) holding one piece of its content, or a row of its own (the
// notice, the diagnostics heading). The row draws its part of the card: the header and top edge on
// the card's first row, the bottom edge on its last, the copy button at the top of a message card.
// The properties are the TranscriptModel's roles; the transcript view sets them.
Item {
    id: row

    property TranscriptModel transcript: null
    property int rowIndex: -1
    property string rowKey: ""
    property string kind: "text"
    property string cardID: ""
    property string cardStyle: "none"
    property string bubbleRole: "tool"
    property bool cardStart: true
    property bool cardEnd: true
    property bool copyable: false
    property string copyLabel: "Copy message"
    property string header: ""
    property int indent: 0
    property int gapAbove: 0
    property bool dividerAbove: false
    property string textStyle: "body"
    property string text: ""
    property string detail: ""
    property string summary: ""
    property string targetID: ""
    property bool expanded: false
    property string imageSource: ""
    property string imageFormat: ""
    property string imageByteCount: ""
    property string imageDimensions: ""
    property real imageWidth: 0
    property real imageHeight: 0
    // The pointer is over some row of this row's card.
    property bool cardHovered: false
    // A copy is being confirmed (1.5 seconds after the last successful copy).
    property bool didCopy: false

    readonly property real listPadding: 16
    readonly property bool onCard: cardStyle !== "none"
    readonly property real cardLeft: listPadding + indent
    readonly property real cardWidth: Math.max(0, width - listPadding - cardLeft)
    readonly property real leadingInset: onCard ? 12 : 0
    // A bubble keeps room on its trailing edge for the copy button.
    readonly property real trailingInset: cardStyle === "bubble" ? 36 : (onCard ? 12 : 0)
    readonly property bool showsHeader: cardStart && header.length > 0
    readonly property real headerSpace: showsHeader ? headerLabel.implicitHeight + 6 : 0
    readonly property real sliceTop: cardStart ? gapAbove + headerSpace : 0
    readonly property real contentTop: gapAbove + headerSpace + (cardStart && onCard ? 12 : 0)
    readonly property real contentBottomPadding: cardEnd && onCard ? 12 : 0

    implicitHeight: contentTop + (content.item ? content.item.implicitHeight : 0) + contentBottomPadding
    height: implicitHeight

    function bubbleColor(role) {
        switch (role) {
        case "user":
            return Theme.userBubble
        case "assistant":
            return Theme.assistantBubble
        case "system":
            return Theme.systemBubble
        default:
            return Theme.toolBubble
        }
    }

    function copyCard() {
        if (row.transcript && row.transcript.copyMessage(row.cardID)) {
            row.didCopy = true
            copyFeedback.restart()
        }
    }

    Timer {
        id: copyFeedback
        interval: 1500
        onTriggered: row.didCopy = false
    }

    Label {
        id: headerLabel
        visible: row.showsHeader
        x: row.cardLeft
        y: row.gapAbove
        text: row.header
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption
        color: Theme.secondaryText
    }

    CardSlice {
        id: slice
        objectName: "cardSlice"
        visible: row.onCard
        x: row.cardLeft
        y: row.sliceTop
        width: row.cardWidth
        height: row.height - row.sliceTop
        fill: row.cardStyle === "panel" ? Theme.chromeFill : row.bubbleColor(row.bubbleRole)
        stroke: row.cardStyle === "panel" ? Theme.subtleStroke : "transparent"
        lineWidth: row.cardStyle === "panel" ? 0.5 : 0
        roundTop: row.cardStart
        roundBottom: row.cardEnd
    }

    Rectangle {
        visible: row.dividerAbove
        x: row.cardLeft + row.leadingInset
        y: Math.floor(row.gapAbove / 2)
        width: row.cardWidth - row.leadingInset - row.trailingInset
        height: 1
        color: Theme.strongStroke
    }

    Loader {
        id: content
        x: row.cardLeft + row.leadingInset
        y: row.contentTop
        width: row.cardWidth - row.leadingInset - row.trailingInset
        sourceComponent: {
            switch (row.kind) {
            case "image":
                return imageContent
            case "expandToggle":
                return toggleContent
            case "groupHeader":
                return groupHeaderContent
            case "entryHeader":
                return entryHeaderContent
            case "notice":
                return noticeContent
            case "sectionHeading":
                return headingContent
            default:
                return textContent
            }
        }
    }

    TranscriptCopyButton {
        objectName: "copyButton"
        visible: row.copyable && row.cardStart
        x: row.cardLeft + row.cardWidth - width - 8
        y: row.sliceTop + 8
        shown: row.cardHovered || row.didCopy
        didCopy: row.didCopy
        accessibleLabel: row.copyLabel
        onClicked: row.copyCard()
    }

    Component {
        id: textContent

        TextEdit {
            text: row.text
            textFormat: TextEdit.PlainText
            readOnly: true
            // Selectable in messages and panels; not inside internal-activity groups.
            selectByMouse: row.copyable || row.cardStyle === "panel"
            wrapMode: TextEdit.Wrap
            font.pixelSize: row.textStyle === "caption" ? Typography.caption : Typography.body
            color: Theme.primaryText
            selectionColor: Theme.selectionFill
            selectedTextColor: Theme.primaryText
        }
    }

    Component {
        id: imageContent

        TranscriptInlineImageCard {
            transcript: row.transcript
            rowIndex: row.rowIndex
            rowKey: row.rowKey
            source: row.imageSource
            format: row.imageFormat
            byteCount: row.imageByteCount
            dimensions: row.imageDimensions
            pixelWidth: row.imageWidth
            pixelHeight: row.imageHeight
        }
    }

    Component {
        id: toggleContent

        Item {
            implicitHeight: toggle.implicitHeight

            TextButton {
                id: toggle
                objectName: "expandToggle"
                text: row.expanded ? "Show less" : "Show more..."
                Accessible.name: row.expanded ? "Show less" : "Show more"
                onClicked: row.transcript.toggleMessageExpansion(row.targetID)
            }
        }
    }

    Component {
        id: groupHeaderContent

        // The whole header is the button.
        AbstractButton {
            objectName: "groupHeader"
            padding: 0
            background: null
            Accessible.name: row.expanded ? "Hide internal activity" : "Show internal activity"
            onClicked: row.transcript.toggleGroupExpansion(row.targetID)

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            contentItem: Column {
                spacing: 6

                RowLayout {
                    width: parent.width
                    spacing: 8

                    SymbolIcon {
                        name: row.expanded ? "chevron.down" : "chevron.right"
                        size: 10
                        color: Theme.secondaryText
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        text: "Internal activity"
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Label {
                        text: row.detail
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: Theme.secondaryText
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                Label {
                    visible: row.summary.length > 0
                    width: parent.width
                    text: row.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.caption
                    color: Theme.secondaryText
                }
            }

            FocusRing {
                radius: 6
            }
        }
    }

    Component {
        id: entryHeaderContent

        RowLayout {
            spacing: 8

            Label {
                text: row.text
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: Theme.secondaryText
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.fillWidth: true
            }
            AbstractButton {
                id: copyEntry
                objectName: "entryCopyButton"
                padding: 2
                background: null
                Layout.alignment: Qt.AlignVCenter
                Accessible.name: "Copy " + row.text.toLowerCase()
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Copy " + row.text.toLowerCase()
                contentItem: SymbolIcon {
                    name: "doc.on.doc"
                    size: 11
                    color: Theme.secondaryText
                }
                onClicked: row.transcript.copyEntry(row.targetID)

                FocusRing {
                    radius: 4
                }
            }
        }
    }

    Component {
        id: noticeContent

        Column {
            spacing: 8

            Label {
                width: parent.width
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.headline
                font.bold: true
                color: Theme.primaryText
            }
            Label {
                width: parent.width
                text: row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.body
                color: Theme.secondaryText
            }
        }
    }

    Component {
        id: headingContent

        Label {
            text: row.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.headline
            font.bold: true
            color: Theme.primaryText
        }
    }
}
