import QtQuick
import QtQuick.Controls
import Tolva

// The settings window. Its tabs (library, paths, adapters, health) are views of their own.
ThemedWindow {
    id: settingsWindow

    required property AppModel model

    title: "Settings"
    width: 720
    height: 520
    minimumWidth: 560
    minimumHeight: 400

    Panel {
        anchors.fill: parent
        anchors.margins: 20
        fill: Theme.chromeFill
        stroke: Theme.subtleStroke
    }
}
