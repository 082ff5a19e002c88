import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A line in secondary text where a list has nothing to show.
Label {
    required property var row
    text: row.title
    wrapMode: Text.Wrap
    font.pixelSize: 13
    color: Theme.secondaryText
}
