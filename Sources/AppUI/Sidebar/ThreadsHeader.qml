import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The "Threads" header with the conversation search: a magnifying glass that opens into a field
// (its width follows the sidebar's), whose clear button empties it or, empty, closes it. Escape
// closes an empty field. The field takes the focus after it opens and while it is cleared.
Item {
    id: header

    required property SidebarSearch search
    property real sidebarWidth: 360
    readonly property real fieldWidth: WindowRules.searchFieldWidth(sidebarWidth)

    implicitHeight: Math.max(34, row.implicitHeight + 8)

    // Later in the event loop, once the field is shown.
    function focusSearch() {
        Qt.callLater(() => {
            if (searchField.visible)
                searchField.forceActiveFocus()
        })
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 4
        spacing: 10

        Label {
            text: "Threads"
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption
            font.weight: Font.DemiBold
            color: Theme.secondaryText
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        IconButton {
            objectName: "searchButton"
            visible: !header.search.visible
            symbol: "magnifyingglass"
            symbolSize: 13
            frameSize: 26
            label: "Search conversations"
            onClicked: {
                header.search.expand()
                header.focusSearch()
            }
        }
        Panel {
            id: control
            objectName: "searchControl"
            visible: header.search.visible
            cornerRadius: 12
            fill: Theme.fieldFill
            stroke: Theme.subtleStroke
            lineWidth: 0.5
            implicitWidth: header.fieldWidth + 20
            implicitHeight: controlRow.implicitHeight + 12
            Layout.preferredWidth: implicitWidth
            Behavior on implicitWidth { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

            // Moves in from the trailing edge while fading in.
            opacity: visible ? 1 : 0
            transform: Translate { x: control.visible ? 0 : 24 }
            Behavior on opacity { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }

            RowLayout {
                id: controlRow
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8

                SymbolIcon {
                    name: "magnifyingglass"
                    size: 12
                    color: Theme.secondaryText
                }
                TextField {
                    id: searchField
                    objectName: "searchField"
                    text: header.search.text
                    placeholderText: "Search conversations"
                    placeholderTextColor: Theme.tertiaryText
                    color: Theme.primaryText
                    selectByMouse: true
                    font.pixelSize: Typography.subheadline
                    padding: 0
                    background: null
                    Layout.fillWidth: true
                    onTextEdited: header.search.setText(text)
                    Keys.onEscapePressed: header.search.collapseIfEmpty()

                    FocusRing {
                        always: true
                        radius: 9
                    }
                }
                IconButton {
                    objectName: "clearSearchButton"
                    symbol: header.search.clearButtonSymbol
                    symbolSize: 12
                    frameSize: 16
                    label: header.search.clearButtonLabel
                    showsToolTip: false
                    onClicked: {
                        if (header.search.pressClearButton())
                            header.focusSearch()
                    }
                }
            }
        }
    }
}
