import QtQuick
import QtQuick.Layouts
import Tolva

// A dashboard card: the theme's panel with its content in a column, padded by `padding`.
Panel {
    id: card

    default property alias content: inner.data
    property real padding: 12

    cornerRadius: 12
    implicitHeight: inner.implicitHeight + 2 * padding

    ColumnLayout {
        id: inner

        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 0
    }
}
