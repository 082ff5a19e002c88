import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A card of the workflow guide: its symbol, title and subtitle over its content, on a panel.
Panel {
    id: card

    property string title
    property string subtitle
    property string symbol
    default property alias content: body.data

    cornerRadius: 18
    // A whole pixel: half of one fades out along the sides that fall between pixels.
    lineWidth: 1
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: card.width - 32
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 26
                implicitHeight: 20

                SymbolIcon {
                    y: 1
                    name: card.symbol
                    size: 18
                    color: Theme.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3

                Label {
                    Layout.fillWidth: true
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.headline
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: card.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.callout
                    color: Theme.secondaryText
                }
            }
        }
        ColumnLayout {
            id: body

            Layout.fillWidth: true
            spacing: 12
        }
    }
}
