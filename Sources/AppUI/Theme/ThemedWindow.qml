import QtQuick
import QtQuick.Controls
import Tolva

// A window of the application: the theme's background, and the controls' palette taken from the
// theme's tokens, so menus, dialogs and split handles follow light and dark like the views do. Its
// shortcuts work wherever its focus is, also in a read-only text the user clicked into.
ApplicationWindow {
    id: themedWindow

    color: Theme.windowBackground

    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.base: Theme.detailBackground
    palette.alternateBase: Theme.chromeFill
    palette.text: Theme.primaryText
    palette.button: Theme.toolbarFill
    palette.buttonText: Theme.primaryText
    palette.brightText: Theme.primaryText
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.windowBackground
    palette.light: Theme.hoverFill
    palette.midlight: Theme.hoverFill
    palette.mid: Theme.selectionFill
    palette.dark: Theme.strongStroke
    palette.shadow: Theme.windowBackground  // the veil behind modal dialogs
    palette.placeholderText: Theme.tertiaryText
    palette.toolTipBase: Theme.chromeFill
    palette.toolTipText: Theme.primaryText
    palette.link: Theme.link

    ReadOnlyTextShortcuts {
        window: themedWindow
    }
}
