import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// An alert over the window: its title, its content and one "OK" button (the default one), on the
// window's panel.
Dialog {
    id: alert

    modal: true
    // Centred by the popup's own anchors: a binding on y to its height loops when a long text makes
    // the popup taller than the window and Qt moves it back inside.
    anchors.centerIn: parent
    padding: 20
    topPadding: 8

    background: Panel {
        cornerRadius: 12
        fill: Theme.windowBackground
        stroke: Theme.strongStroke
        lineWidth: 1
    }
    header: Label {
        text: alert.title
        textFormat: Text.PlainText
        padding: 20
        bottomPadding: 0
        font.pixelSize: Typography.headline
        font.bold: true
        color: Theme.primaryText
    }
    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        ThemedButton {
            objectName: "alertOKButton"
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            text: "OK"
            highlighted: true
            onClicked: alert.accept()
        }
    }
}
