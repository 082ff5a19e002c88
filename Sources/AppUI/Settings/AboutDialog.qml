import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// "About Tolva": the application's name and what it does.
AlertDialog {
    id: aboutDialog

    title: "About Tolva"

    ColumnLayout {
        spacing: 8

        Label {
            text: "Tolva"
            font.pixelSize: 22
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            visible: text.length > 0
            text: Qt.application.version
            color: Theme.secondaryText
        }
        Label {
            text: "The conversations of your AI coding assistants, in one local library."
            color: Theme.secondaryText
        }
    }
}
