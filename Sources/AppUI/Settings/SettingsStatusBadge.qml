import QtQuick
import QtQuick.Controls
import Tolva

// A small status word on a capsule of its own colour.
Label {
    id: badge

    property color tint: Theme.secondaryText

    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    textFormat: Text.PlainText
    font.pixelSize: Typography.caption
    font.weight: Font.DemiBold
    color: tint
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.14)
    }
}
