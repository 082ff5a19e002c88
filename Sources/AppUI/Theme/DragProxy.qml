import QtQuick
import QtQuick.Controls
import Tolva

// What a dragged project group header carries under the pointer: a small tag with the group's
// name, and the drag itself (the group's key as plain text) that the headers' drop areas receive.
Item {
    id: proxy

    property string groupKey: ""
    property string title: ""

    width: tag.implicitWidth
    height: tag.implicitHeight
    visible: Drag.active
    z: 1000

    Drag.keys: ["text/plain"]
    Drag.mimeData: ({ "text/plain": proxy.groupKey })
    Drag.hotSpot.x: 12
    Drag.hotSpot.y: height / 2

    function placeAt(scenePosition) {
        const point = proxy.parent.mapFromItem(null, scenePosition.x, scenePosition.y)
        proxy.x = point.x - Drag.hotSpot.x
        proxy.y = point.y - Drag.hotSpot.y
    }
    function begin(title, groupKey, scenePosition) {
        proxy.title = title
        proxy.groupKey = groupKey
        placeAt(scenePosition)
        Drag.active = true
    }
    function follow(scenePosition) {
        placeAt(scenePosition)
    }
    function finish() {
        if (Drag.active)
            Drag.drop()
        Drag.active = false
    }

    Panel {
        id: tag
        implicitWidth: label.implicitWidth + 24
        implicitHeight: label.implicitHeight + 10
        cornerRadius: 8
        fill: Theme.chromeFill
        stroke: Theme.strongStroke
        lineWidth: 0.5
        opacity: 0.92

        Label {
            id: label
            anchors.centerIn: parent
            text: proxy.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body
            font.weight: Font.DemiBold
            color: Theme.primaryText
        }
    }
}
