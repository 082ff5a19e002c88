import QtQuick
import QtQuick.Controls
import Tolva

// A large linear progress bar in the theme's colours, from 0 to 1.
ProgressBar {
    id: bar

    from: 0
    to: 1
    implicitHeight: 6

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 6
        radius: 3
        color: Theme.recessedFill
    }
    contentItem: Item {
        implicitHeight: 6

        Rectangle {
            width: bar.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: Theme.accent
        }
    }
}
