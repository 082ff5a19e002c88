import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A card's name in the headline font, on one line.
Label {
    Layout.fillWidth: true
    textFormat: Text.PlainText
    maximumLineCount: 1
    elide: Text.ElideRight
    font.pixelSize: Typography.headline
    font.bold: true
    color: Theme.primaryText
}
