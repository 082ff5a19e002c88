import QtQuick
import QtQuick.Layouts
import Tolva

// A card of the settings pages: its content in a column, padded 12, on the card background (the
// theme's panel, radius 12, border 1).
Panel {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing

    cornerRadius: 12
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column

        x: 12
        y: 12
        width: card.width - 24
        spacing: 4
    }
}
