import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// A text that can be selected and copied, drawn as a label is.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font.pixelSize: 13
    color: Theme.primaryText
    selectionColor: Theme.selectionFill
    selectedTextColor: Theme.primaryText
}
