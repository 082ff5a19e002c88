import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The window's status line at the foot of the sidebar: the model's last failure in red (import,
// export, copy, report and send failures) or its last status, in the model's words, until the
// user dismisses it or a later action replaces it (`line`). Hidden while there is none.
Item {
    id: statusLine

    required property AppModel model
    readonly property WindowStatusLine line: WindowStatusLine {
        appModel: statusLine.model
    }

    visible: line.shown
    implicitHeight: visible ? panel.implicitHeight + 16 : 0

    Panel {
        id: panel

        objectName: "statusLine"
        x: 10
        y: 6
        width: parent.width - 20
        implicitHeight: content.implicitHeight + 16
        cornerRadius: 10
        fill: statusLine.line.isError ? Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.12)
                                      : Theme.chromeFill
        stroke: statusLine.line.isError ? Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.45)
                                        : Theme.subtleStroke
        lineWidth: 0.5

        RowLayout {
            id: content

            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 10
            spacing: 8

            SymbolIcon {
                name: statusLine.line.isError ? "exclamationmark.triangle" : "checkmark.circle.fill"
                size: 13
                color: statusLine.line.isError ? Theme.systemRed : Theme.success
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
            }
            Label {
                id: message

                objectName: "statusLineText"
                Layout.fillWidth: true
                text: statusLine.line.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.pixelSize: Typography.caption
                color: Theme.primaryText
                ToolTip.visible: truncated && messageHover.hovered
                ToolTip.delay: 600
                ToolTip.text: text

                HoverHandler {
                    id: messageHover
                }
            }
            IconButton {
                objectName: "statusLineDismiss"
                symbol: "xmark"
                symbolSize: 10
                frameSize: 18
                label: "Dismiss"
                Layout.alignment: Qt.AlignTop
                onClicked: statusLine.line.dismiss()
            }
        }
    }
}
