import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// One row of a settings page (SettingsRows.h), drawn by the component of its kind. A row inside a
// group draws its slice of the group's box; cards inside a box are panels of their own. Controls
// write through the presenter: on every edit, and text fields also when their editing ends.
Item {
    id: rowItem

    required property var row
    required property SettingsPresenter presenter

    readonly property bool inBox: row.place !== SettingsRowEnums.Place.none
    readonly property bool boxStart: row.place === SettingsRowEnums.Place.first || row.place === SettingsRowEnums.Place.only
    readonly property bool boxEnd: row.place === SettingsRowEnums.Place.last || row.place === SettingsRowEnums.Place.only
    readonly property real gapAbove: row.kind === SettingsRowEnums.Kind.groupLabel ? 20 : (boxStart ? 8 : 0)
    readonly property real padTop: !inBox ? 0 : (boxStart ? 12 : 7)
    readonly property real padBottom: !inBox ? 0 : (boxEnd ? 12 : 7)

    function toneColor(tone) {
        switch (tone) {
        case SettingsTones.Tone.success:
            return Theme.success
        case SettingsTones.Tone.orange:
            return Theme.systemOrange
        case SettingsTones.Tone.red:
            return Theme.systemRed
        default:
            return Theme.secondaryText
        }
    }

    implicitHeight: gapAbove + padTop + content.implicitHeight + padBottom

    CardSlice {
        visible: rowItem.inBox
        y: rowItem.gapAbove
        width: rowItem.width
        height: rowItem.height - rowItem.gapAbove
        fill: Theme.recessedFill
        stroke: Theme.subtleStroke
        lineWidth: 0.5
        cornerRadius: 10
        roundTop: rowItem.boxStart
        roundBottom: rowItem.boxEnd
    }
    Rectangle {
        visible: rowItem.row.dividerAbove === true
        x: 12
        y: rowItem.gapAbove
        width: rowItem.width - 24
        height: 1
        color: Theme.subtleStroke
    }

    Loader {
        id: content

        x: rowItem.inBox ? 12 : 0
        y: rowItem.gapAbove + rowItem.padTop
        width: rowItem.width - 2 * x
        // Each kind's component bears the kind's name.
        sourceComponent: {
            switch (rowItem.row.kind) {
            case SettingsRowEnums.Kind.header: return header
            case SettingsRowEnums.Kind.groupLabel: return groupLabel
            case SettingsRowEnums.Kind.sourceGrid: return sourceGrid
            case SettingsRowEnums.Kind.toggle: return toggle
            case SettingsRowEnums.Kind.textField: return textField
            case SettingsRowEnums.Kind.statusCard: return statusCard
            case SettingsRowEnums.Kind.actionCard: return actionCard
            case SettingsRowEnums.Kind.emptyState: return emptyState
            case SettingsRowEnums.Kind.stepper: return stepper
            case SettingsRowEnums.Kind.pathNote: return pathNote
            case SettingsRowEnums.Kind.archivedFolder: return archivedFolder
            case SettingsRowEnums.Kind.archivedConversation: return archivedConversation
            case SettingsRowEnums.Kind.installation: return installation
            case SettingsRowEnums.Kind.diagnostic: return diagnostic
            }
            return null
        }
    }

    Component {
        id: header

        ColumnLayout {
            spacing: 6

            Label {
                text: rowItem.row.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.title2
                font.weight: Font.DemiBold
                color: Theme.primaryText
            }
            Label {
                Layout.fillWidth: true
                text: rowItem.row.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.body
                color: Theme.secondaryText
            }
        }
    }

    Component {
        id: groupLabel

        SettingsTitleColumn {
            title: rowItem.row.title
            message: rowItem.row.detail
        }
    }

    Component {
        id: sourceGrid

        GridLayout {
            id: grid

            readonly property real cellWidth: (width - columnSpacing) / 2

            columns: width >= 2 * 220 + columnSpacing ? 2 : 1
            columnSpacing: 12
            rowSpacing: 12

            Repeater {
                model: rowItem.row.sources

                Panel {
                    id: card

                    required property var modelData

                    Layout.preferredWidth: grid.columns === 2 ? grid.cellWidth : grid.width
                    implicitHeight: box.implicitHeight + 20
                    cornerRadius: 12

                    ThemedCheckBox {
                        id: box
                        objectName: "sourceToggle"
                        x: 12
                        y: 10
                        width: card.width - 24
                        text: card.modelData.name
                        checked: card.modelData.isOn
                        onToggled: rowItem.presenter.setSourceSelected(card.modelData.kind, checked)
                    }
                }
            }
        }
    }

    Component {
        id: toggle

        ThemedCheckBox {
            id: box
            objectName: "settingsToggle"
            checked: rowItem.row.isOn
            onToggled: rowItem.presenter.setToggle(rowItem.row.key, checked)
            contentItem: SettingsTitleColumn {
                leftPadding: box.indicator.width + box.spacing
                title: rowItem.row.title
                message: rowItem.row.detail
            }
        }
    }

    Component {
        id: textField

        ColumnLayout {
            spacing: 6

            Label {
                text: rowItem.row.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.headline
                font.bold: true
                color: Theme.primaryText
            }
            ThemedTextField {
                objectName: "settingsField"
                Layout.fillWidth: true
                placeholderText: rowItem.row.prompt
                text: rowItem.row.text
                onTextEdited: rowItem.presenter.setText(rowItem.row.key, text)
                onEditingFinished: rowItem.presenter.finishText(rowItem.row.key, text)
            }
            Label {
                objectName: "settingsFieldProblem"
                Layout.fillWidth: true
                visible: text !== ""
                text: rowItem.row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.caption
                color: rowItem.toneColor(rowItem.row.tone)
            }
            SettingsSelectableText {
                objectName: "settingsFieldNote"
                Layout.fillWidth: true
                visible: rowItem.row.detail !== ""
                text: rowItem.row.detail
            }
        }
    }

    Component {
        id: statusCard

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Item {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 24
                    implicitHeight: 20

                    SymbolIcon {
                        anchors.centerIn: parent
                        name: rowItem.row.symbol
                        size: 18
                        color: rowItem.toneColor(rowItem.row.tone)
                    }
                }
                SettingsTitleColumn {
                    Layout.fillWidth: true
                    title: rowItem.row.title
                    message: rowItem.row.detail
                }
            }
        }
    }

    Component {
        id: actionCard

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                SettingsTitleColumn {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: rowItem.row.title
                    message: rowItem.row.detail
                }
                ThemedButton {
                    objectName: "actionButton"
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: 4
                    topPadding: 8
                    bottomPadding: 8
                    text: rowItem.row.buttonTitle
                    highlighted: rowItem.row.prominent
                    onClicked: rowItem.presenter.runAction(rowItem.row.key)
                }
            }
        }
    }

    Component {
        id: emptyState

        SettingsCard {
            SettingsTitleColumn {
                Layout.fillWidth: true
                title: rowItem.row.title
                message: rowItem.row.detail
            }
        }
    }

    Component {
        id: stepper

        RowLayout {
            spacing: 16

            SettingsTitleColumn {
                Layout.fillWidth: true
                title: rowItem.row.title
                message: rowItem.row.detail
            }
            Label {
                objectName: "budgetValue"
                Layout.minimumWidth: 72
                horizontalAlignment: Text.AlignRight
                text: rowItem.row.text
                textFormat: Text.PlainText
                font.pixelSize: Typography.body
                color: Theme.primaryText
            }
            Row {
                Layout.alignment: Qt.AlignVCenter

                Repeater {
                    model: [{symbol: "minus", direction: -1, name: "Decrement"},
                        {symbol: "plus", direction: 1, name: "Increment"}]

                    AbstractButton {
                        id: stepButton

                        required property var modelData
                        required property int index

                        objectName: modelData.name.toLowerCase() + "Button"
                        implicitWidth: 26
                        implicitHeight: 24
                        enabled: modelData.direction > 0 ? rowItem.row.canIncrement : rowItem.row.canDecrement
                        Accessible.name: modelData.name
                        onClicked: rowItem.presenter.stepBudget(modelData.direction)

                        background: CardSlice {
                            fill: stepButton.hovered && stepButton.enabled ? Theme.hoverFill : Theme.toolbarFill
                            stroke: Theme.strongStroke
                            // Whole pixels, as the push buttons beside it: half a pixel loses sides.
                            lineWidth: 1
                            cornerRadius: 6
                            clip: true
                            roundTop: true
                            roundBottom: true
                        }
                        contentItem: Item {
                            SymbolIcon {
                                anchors.centerIn: parent
                                name: stepButton.modelData.symbol
                                size: 12
                                color: Theme.primaryText
                                opacity: stepButton.enabled ? 1 : 0.35
                            }
                        }

                        FocusRing {
                            radius: 5
                        }
                    }
                }
            }
        }
    }

    Component {
        id: pathNote

        SettingsSelectableText {
            objectName: "settingsPathNote"
            text: rowItem.row.text
        }
    }

    Component {
        id: archivedFolder

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4

                    SettingsHeadline {
                        text: rowItem.row.title
                    }
                    SettingsSelectableText {
                        Layout.fillWidth: true
                        maximumLines: 2
                        text: rowItem.row.detail
                    }
                }
                ThemedButton {
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: 8
                    text: "Unarchive"
                    onClicked: rowItem.presenter.unarchive(rowItem.row.key)
                }
            }
        }
    }

    Component {
        id: archivedConversation

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 4

                    SettingsHeadline {
                        text: rowItem.row.title
                    }
                    Label {
                        Layout.fillWidth: true
                        text: rowItem.row.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Typography.caption
                        color: Theme.secondaryText
                    }
                    SettingsSelectableText {
                        Layout.fillWidth: true
                        visible: text.length > 0
                        maximumLines: 2
                        font.pixelSize: Typography.caption2
                        text: rowItem.row.detail
                    }
                }
                ThemedButton {
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: 8
                    text: "Unarchive"
                    onClicked: rowItem.presenter.unarchive(rowItem.row.key)
                }
            }
        }
    }

    Component {
        id: installation

        SettingsCard {
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SettingsHeadline {
                    Layout.fillWidth: false
                    Layout.maximumWidth: parent.width - badges.implicitWidth - 8
                    text: rowItem.row.title
                }
                Row {
                    id: badges
                    spacing: 8

                    Repeater {
                        model: rowItem.row.badges

                        SettingsStatusBadge {
                            required property var modelData
                            objectName: "installationBadge"
                            text: modelData.text
                            tint: rowItem.toneColor(modelData.tone)
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            SettingsSelectableText {
                Layout.fillWidth: true
                maximumLines: 2
                text: rowItem.row.detail
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: rowItem.row.subtitle
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption
                color: Theme.secondaryText
            }
            Label {
                objectName: "healthLine"
                Layout.fillWidth: true
                text: rowItem.row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.caption
                color: rowItem.toneColor(rowItem.row.tone)
            }
        }
    }

    Component {
        id: diagnostic

        SettingsCard {
            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Label {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: rowItem.row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.subheadline
                    color: Theme.primaryText
                }
                SettingsStatusBadge {
                    Layout.alignment: Qt.AlignTop
                    text: rowItem.row.badges.length > 0 ? rowItem.row.badges[0].text : ""
                    tint: rowItem.toneColor(rowItem.row.badges.length > 0 ? rowItem.row.badges[0].tone : SettingsTones.Tone.none)
                }
            }
        }
    }
}
