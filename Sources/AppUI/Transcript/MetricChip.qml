import QtQuick
import QtQuick.Controls
import Tolva

// A small labelled capsule: one value of a picture's header (its format, size or dimensions).
Label {
    id: chip

    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    textFormat: Text.PlainText
    font.pixelSize: Typography.caption2
    font.weight: Font.DemiBold
    color: Theme.secondaryText
    background: Rectangle {
        radius: height / 2
        color: Theme.chromeFill
        border.color: Theme.subtleStroke
        border.width: 0.5
    }
}
