import QtQuick
import QtQuick.Controls
import Tolva

// A list that scrolls by the wheel and its scroll bars only, so that a drag over its text
// selects the text instead of moving the list.
ListView {
    id: list

    // The wheel or the touchpad moved the list.
    signal scrolledByUser()

    interactive: false
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // Moves the content by the given pixels, within its bounds.
    function scrollBy(dx, dy) {
        const bottom = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        contentY = Math.max(originY - topMargin, Math.min(contentY + dy, bottom))
        const right = Math.max(originX, originX + contentWidth - width)
        contentX = Math.max(originX, Math.min(contentX + dx, right))
    }

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: event => {
            const step = 60
            const dy = event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -event.angleDelta.y / 120 * step
            const dx = event.pixelDelta.x !== 0 ? -event.pixelDelta.x : -event.angleDelta.x / 120 * step
            list.scrollBy(dx, dy)
            list.scrolledByUser()
        }
    }
}
