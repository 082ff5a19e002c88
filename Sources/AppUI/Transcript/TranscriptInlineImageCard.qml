import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A picture carried in a message: a header of facts (format, size in bytes, dimensions), the
// picture fitted into 440 × 320 at the leading edge (decoded off the GUI thread to that size; a
// picture that cannot be decoded is left out), and the raw base64 it came from on request, shown
// as a lazily built list of segments however long it is.
Item {
    id: card

    property TranscriptModel transcript: null
    property int rowIndex: -1
    property string rowKey: ""
    property string source: ""
    property string format: ""
    property string byteCount: ""
    property string dimensions: ""
    property real pixelWidth: 0
    property real pixelHeight: 0
    property bool showsRawPayload: false

    readonly property real maximumPictureWidth: Math.min(440, content.width)
    readonly property real pictureScale: pixelWidth > 0 && pixelHeight > 0
                                         ? Math.min(maximumPictureWidth / pixelWidth, 320 / pixelHeight) : 0
    readonly property bool pictureShown: source.length > 0 && picture.status !== Image.Error && pictureScale > 0

    implicitHeight: content.implicitHeight + 20
    Component.onCompleted: showsRawPayload = transcript ? transcript.isRawPayloadOpen(rowKey) : false

    Panel {
        anchors.fill: parent
        cornerRadius: 12
        fill: Theme.fieldFill
        stroke: Theme.strongStroke
        lineWidth: 0.5
    }

    Column {
        id: content
        x: 10
        y: 10
        width: card.width - 20
        spacing: 12

        RowLayout {
            width: parent.width
            spacing: 8

            Label {
                text: "Image payload"
                font.pixelSize: Typography.caption
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }
            Item {
                Layout.fillWidth: true
            }
            MetricChip {
                text: card.format
                visible: text.length > 0
            }
            MetricChip {
                text: card.byteCount
                visible: text.length > 0
            }
            MetricChip {
                text: card.dimensions
                visible: text.length > 0
            }
        }

        // The full-width area the picture sits in, rounded and outlined.
        Item {
            id: pictureArea
            objectName: "pictureArea"
            width: parent.width
            height: Math.round(card.pixelHeight * card.pictureScale)
            visible: card.pictureShown

            Image {
                id: picture
                objectName: "picture"
                width: Math.round(card.pixelWidth * card.pictureScale)
                height: parent.height
                source: card.source
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
                sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
                smooth: true
            }
            CornerMask {
                anchors.fill: parent
                cornerRadius: 10
                color: Theme.fieldFill
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.color: Theme.strongStroke
                border.width: 0.5
            }
        }

        TextButton {
            objectName: "rawPayloadToggle"
            text: card.showsRawPayload ? "Hide raw payload" : "Show raw payload"
            color: Theme.link
            onClicked: {
                card.showsRawPayload = !card.showsRawPayload
                if (card.transcript)
                    card.transcript.setRawPayloadOpen(card.rowKey, card.showsRawPayload)
            }
        }

        Loader {
            id: rawPayload
            objectName: "rawPayload"
            width: parent.width
            active: card.showsRawPayload
            visible: active
            sourceComponent: rawPayloadPanel
        }
    }

    Component {
        id: rawPayloadPanel

        Item {
            implicitHeight: Math.min(segments.contentHeight, 280) + 20
            opacity: 0
            Component.onCompleted: opacity = 1
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

            Panel {
                anchors.fill: parent
                cornerRadius: 10
                fill: Theme.chromeFill
                stroke: Theme.subtleStroke
                lineWidth: 0.5
            }
            FontMetrics {
                id: monospace
                font.family: Typography.monospaceFamily
                font.pixelSize: Typography.caption
            }
            SegmentList {
                id: segments
                x: 10
                y: 10
                width: parent.width - 20
                height: parent.height - 20
                contentWidth: Math.max(width, monospace.advanceWidth("W") * 121)
                flickableDirection: Flickable.HorizontalAndVerticalFlick
                model: card.transcript ? card.transcript.rawPayloadSegments(card.rowIndex) : []
                // Long lines fold every 120 columns on screen only: a copy is the payload's text.
                delegate: TextEdit {
                    required property string modelData
                    objectName: "rawPayloadText"
                    width: monospace.advanceWidth("W") * 120.5
                    text: modelData
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font: monospace.font
                    color: Theme.primaryText
                    selectionColor: Theme.selectionFill
                    selectedTextColor: Theme.primaryText
                }
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                ScrollBar.horizontal: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
            }
        }
    }
}
