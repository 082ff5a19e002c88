import QtQuick
import QtQuick.Controls
import Tolva

// A list that scrolls by the wheel and its scroll bars only, so that a drag over its text
// selects the text instead of moving the list. Tab goes through its rows' controls in the rows'
// order, to rows not built yet too, and the list moves to show the control that takes the keys.
ListView {
    id: list

    // The wheel, the touchpad or the keyboard's focus moved the list.
    signal scrolledByUser()
    readonly property alias keyboardFocus: keyboardFocus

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

    // Page Up and Page Down: most of a page, a few lines of the last one staying in view.
    function scrollPages(pages) {
        scrollBy(0, pages * Math.max(height - 40, height * 0.5))
    }
    // Home and End. Rows get their real height once built, so the end is sought again after each
    // layout.
    function scrollToStart() {
        positionViewAtBeginning()
    }
    function scrollToEnd() {
        let moves = 0
        const again = () => {
            list.positionViewAtEnd()
            if (++moves < 4)
                Qt.callLater(again)
        }
        again()
    }

    ListKeyboardFocus {
        id: keyboardFocus
        list: list
        onMovingForKeys: list.scrolledByUser()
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
