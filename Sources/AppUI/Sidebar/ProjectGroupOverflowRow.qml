import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// Under a group of more than five conversations: "Show 3 more…" while it shows its first five,
// "Show less" while it shows them all.
AbstractButton {
    id: overflow

    property string symbol: "ellipsis"

    padding: 0
    leftPadding: 22
    topPadding: 3
    bottomPadding: 3
    background: null
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8
        opacity: overflow.pressed ? 0.7 : 1

        SymbolIcon {
            name: overflow.symbol
            size: 12
            color: Theme.secondaryText
        }
        Label {
            text: overflow.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            color: Theme.secondaryText
            Layout.fillWidth: true
        }
    }

    FocusRing {
        radius: 8
    }
}
