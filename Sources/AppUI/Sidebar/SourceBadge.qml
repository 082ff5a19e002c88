import QtQuick
import QtQuick.Controls
import Tolva

// A conversation's source as a small monogram tile (SourceBadgeTile), or the source's name where
// there is no artwork for it. It keeps its width; screen readers skip it (the row names the source).
Item {
    id: badge

    property string sourceKind: ""
    property real size: 14
    property color tint: Theme.secondaryText

    implicitWidth: tile.hasArtwork ? size : fallback.implicitWidth
    implicitHeight: tile.hasArtwork ? size : fallback.implicitHeight
    Accessible.ignored: true

    SourceBadgeTile {
        id: tile
        anchors.centerIn: parent
        visible: hasArtwork
        sourceKind: badge.sourceKind
        size: badge.size
        tint: badge.tint
        dark: Theme.dark
    }
    Label {
        id: fallback
        anchors.centerIn: parent
        visible: !tile.hasArtwork
        text: tile.fallbackText
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: Typography.caption
        color: Theme.secondaryText
    }
}
