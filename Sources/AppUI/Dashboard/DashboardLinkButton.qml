import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A text button in the link colour.
Label {
    signal clicked

    font.pixelSize: 11
    color: Theme.link
    textFormat: Text.PlainText

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: parent.clicked()
    }
}
