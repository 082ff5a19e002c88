import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The skills manager's detail column: the selected skill's detail, or, without a selection (or
// when the selected skill is no longer listed), the overview of every skill with "Uninstall All".
// Everything it shows comes from its SkillsManagerPresenter; every change goes through the model.
// Texts read from other tools' files (names, descriptions, instructions) are plain text.
Item {
    id: pane

    required property AppModel model

    SkillsManagerPresenter {
        id: presenter
        skills: pane.model.skills
    }

    // --- The overview ---

    Column {
        objectName: "skillsScanning"
        anchors.centerIn: parent
        visible: !presenter.showsDetail && presenter.isScanning
        spacing: 10

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: parent.visible
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Scanning skills…"
            font.pixelSize: Typography.body
            color: Theme.secondaryText
        }
    }

    ColumnLayout {
        objectName: "noSkillsFound"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !presenter.showsDetail && !presenter.isScanning && !presenter.hasStatuses
        spacing: 8

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "puzzlepiece.extension"
            size: 40
            color: Theme.tertiaryText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No skills found"
            font.pixelSize: Typography.title2
            font.bold: true
            color: Theme.primaryText
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "No SKILL.md files were found in any supported tool's skills directory."
            wrapMode: Text.Wrap
            font.pixelSize: Typography.body
            color: Theme.secondaryText
        }
    }

    Flickable {
        id: overview

        objectName: "skillsOverview"
        anchors.fill: parent
        visible: !presenter.showsDetail && !presenter.isScanning && presenter.hasStatuses
        contentWidth: width
        contentHeight: overviewColumn.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: overviewColumn

            x: 24
            y: 24
            width: overview.width - 48
            spacing: 20

            // The summary: its header and the figures.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true

                    Label {
                        Layout.fillWidth: true
                        text: "Skills Overview"
                        font.pixelSize: Typography.title2
                        font.bold: true
                        color: Theme.primaryText
                    }
                    CompactButton {
                        objectName: "uninstallAllButton"
                        visible: presenter.hasSkills
                        text: "Uninstall All"
                        symbol: "trash"
                        destructive: true
                        onClicked: pane.model.skills.showUninstallAllConfirmation = true
                    }
                }
                GridLayout {
                    id: metricsGrid

                    // The width offered, not the grid's own, which follows its columns.
                    readonly property real offered: overviewColumn.width
                    readonly property real cellWidth: (offered - (columns - 1) * columnSpacing) / columns

                    Layout.fillWidth: true
                    columns: GridColumns.count(offered, 140, 12)
                    columnSpacing: 12
                    rowSpacing: 12

                    Repeater {
                        model: presenter.metrics

                        SkillMetricCell {
                            required property var modelData

                            objectName: "skillMetric"
                            Layout.preferredWidth: metricsGrid.cellWidth
                            Layout.fillWidth: true
                            title: modelData.title
                            value: modelData.value
                        }
                    }
                }
            }

            // The cross-tool coverage.
            Panel {
                Layout.fillWidth: true
                implicitHeight: coverageColumn.implicitHeight + 32
                cornerRadius: 14
                fill: Theme.chromeFill
                stroke: Theme.subtleStroke
                lineWidth: 0.5

                ColumnLayout {
                    id: coverageColumn

                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Label {
                        text: "Cross-Tool Coverage"
                        font.pixelSize: Typography.headline
                        font.bold: true
                        color: Theme.primaryText
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12

                        Repeater {
                            model: [
                                { label: "All tools", count: presenter.allToolsCount, color: Theme.success },
                                { label: "Some tools", count: presenter.someToolsCount, color: Theme.warning },
                                { label: "One tool", count: presenter.oneToolCount, color: Theme.tertiaryText }
                            ]

                            ColumnLayout {
                                required property var modelData

                                objectName: "coverageBadge"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                spacing: 4

                                Label {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.count
                                    font.pixelSize: Typography.title2
                                    font.bold: true
                                    color: modelData.color
                                }
                                Label {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.label
                                    font.pixelSize: Typography.caption
                                    color: Theme.secondaryText
                                }
                            }
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Select a skill from the sidebar to view details and sync across tools."
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.caption
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }

    // --- The selected skill ---

    Flickable {
        id: detail

        objectName: "skillDetail"
        anchors.fill: parent
        visible: presenter.showsDetail
        contentWidth: width
        contentHeight: detailColumn.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: detailColumn

            x: 24
            y: 24
            width: detail.width - 48
            spacing: 20

            // The header: name, description and coverage; version and owner; links.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 4

                        Label {
                            objectName: "skillName"
                            Layout.fillWidth: true
                            text: presenter.name
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Typography.title2
                            font.bold: true
                            color: Theme.primaryText
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: presenter.skillDescription.length > 0
                            text: presenter.skillDescription
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.pixelSize: Typography.body
                            color: Theme.secondaryText
                        }
                    }
                    CapsuleLabel {
                        objectName: "coverageChip"
                        Layout.alignment: Qt.AlignTop
                        text: presenter.coversAllTools ? "All tools" : presenter.coverageText
                        symbol: presenter.coversAllTools ? "checkmark.circle.fill" : ""
                        font.weight: Font.DemiBold
                        tint: presenter.coversAllTools ? Theme.successText : Theme.warningText
                        fill: presenter.coversAllTools ? Theme.successFill : Theme.warningFill
                    }
                }
                RowLayout {
                    visible: presenter.versionText.length > 0 || presenter.ownerText.length > 0
                    spacing: 8

                    CapsuleLabel {
                        objectName: "versionChip"
                        visible: presenter.versionText.length > 0
                        text: presenter.versionText
                        fontFamily: Typography.monospaceFamily
                        horizontalPadding: 8
                        verticalPadding: 2
                    }
                    CapsuleLabel {
                        objectName: "ownerChip"
                        visible: presenter.ownerText.length > 0
                        text: presenter.ownerText
                        font.weight: Font.Medium
                        horizontalPadding: 8
                        verticalPadding: 2
                    }
                }
                RowLayout {
                    visible: presenter.directoryLinkName.length > 0 || presenter.showsGitHubLink
                    spacing: 12

                    AbstractButton {
                        objectName: "directoryLink"
                        visible: presenter.directoryLinkName.length > 0
                        text: presenter.directoryLinkName
                        contentItem: CapsuleLabel {
                            text: presenter.directoryLinkName
                            symbol: "globe"
                            font.weight: Font.Medium
                            tint: Theme.link
                            fill: "transparent"
                            horizontalPadding: 0
                            verticalPadding: 0
                        }
                        onClicked: presenter.openDirectoryPage()

                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }

                        FocusRing {
                            radius: 10
                        }
                    }
                    AbstractButton {
                        objectName: "gitHubLink"
                        visible: presenter.showsGitHubLink
                        text: "GitHub"
                        contentItem: CapsuleLabel {
                            text: "GitHub"
                            symbol: "chevron.left.forwardslash.chevron.right"
                            font.weight: Font.Medium
                            tint: Theme.link
                            fill: "transparent"
                            horizontalPadding: 0
                            verticalPadding: 0
                        }
                        onClicked: presenter.openGitHubPage()

                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }

                        FocusRing {
                            radius: 10
                        }
                    }
                }
            }

            // The installation status: one card per host, and the last action's error.
            Panel {
                Layout.fillWidth: true
                implicitHeight: statusColumn.implicitHeight + 32
                cornerRadius: 14
                fill: Theme.chromeFill
                stroke: Theme.subtleStroke
                lineWidth: 0.5

                ColumnLayout {
                    id: statusColumn

                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    RowLayout {
                        Layout.fillWidth: true

                        Label {
                            Layout.fillWidth: true
                            text: "Installation Status"
                            font.pixelSize: Typography.headline
                            font.bold: true
                            color: Theme.primaryText
                        }
                        CompactButton {
                            objectName: "installToAllButton"
                            visible: presenter.showsInstallToAll
                            text: "Install to all"
                            symbol: "arrow.triangle.2.circlepath"
                            onClicked: presenter.installToAll()
                        }
                    }
                    GridLayout {
                        id: hostGrid

                        // The width offered, not the grid's own, which follows its columns.
                        readonly property real offered: statusColumn.width
                        readonly property real cellWidth: (offered - (columns - 1) * columnSpacing) / columns

                        Layout.fillWidth: true
                        columns: GridColumns.count(offered, 220, 10)
                        columnSpacing: 10
                        rowSpacing: 10

                        Repeater {
                            model: presenter.hostCards

                            SkillHostCard {
                                required property var modelData

                                objectName: "hostCard"
                                Layout.preferredWidth: hostGrid.cellWidth
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                entry: modelData
                                onInstallRequested: host => presenter.install(host)
                                onRemoveRequested: host => presenter.remove(host)
                            }
                        }
                    }
                    Rectangle {
                        objectName: "skillError"
                        Layout.fillWidth: true
                        visible: presenter.errorText.length > 0
                        implicitHeight: errorLabel.implicitHeight + 16
                        radius: 8
                        color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.1)

                        Label {
                            id: errorLabel

                            anchors.fill: parent
                            anchors.margins: 8
                            text: presenter.errorText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: Typography.caption
                            color: Theme.systemRed
                        }
                    }
                }
            }

            // The primary record's metadata.
            Panel {
                Layout.fillWidth: true
                visible: presenter.hasPrimaryRecord
                implicitHeight: metadataColumn.implicitHeight + 32
                cornerRadius: 14
                fill: Theme.chromeFill
                stroke: Theme.subtleStroke
                lineWidth: 0.5

                ColumnLayout {
                    id: metadataColumn

                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Label {
                        text: "Metadata"
                        font.pixelSize: Typography.headline
                        font.bold: true
                        color: Theme.primaryText
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Repeater {
                            model: presenter.metadataRows

                            RowLayout {
                                id: metadataRow

                                required property var modelData

                                objectName: "metadataRow"
                                Layout.fillWidth: true
                                spacing: 4

                                Label {
                                    Layout.preferredWidth: 100
                                    Layout.alignment: metadataRow.modelData.isPath ? Qt.AlignVCenter : Qt.AlignTop
                                    text: metadataRow.modelData.label
                                    font.pixelSize: Typography.caption
                                    color: Theme.secondaryText
                                }
                                TextEdit {
                                    Layout.fillWidth: true
                                    visible: !metadataRow.modelData.isPath
                                    readOnly: true
                                    selectByMouse: true
                                    textFormat: TextEdit.PlainText
                                    wrapMode: TextEdit.Wrap
                                    text: metadataRow.modelData.value
                                    font.pixelSize: Typography.caption
                                    color: Theme.primaryText
                                    selectionColor: Theme.selectionFill
                                    selectedTextColor: Theme.primaryText
                                }
                                AbstractButton {
                                    objectName: "skillPath"
                                    Layout.fillWidth: true
                                    visible: metadataRow.modelData.isPath
                                    text: metadataRow.modelData.value
                                    padding: 0
                                    contentItem: Label {
                                        text: metadataRow.modelData.value
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 1
                                        font.pixelSize: Typography.caption
                                        font.family: Typography.monospaceFamily
                                        color: Theme.link
                                    }
                                    onClicked: presenter.revealSkillFile()

                                    HoverHandler {
                                        cursorShape: Qt.PointingHandCursor
                                    }

                                    FocusRing {
                                        radius: 4
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The instructions: the SKILL.md body exactly as written, not rendered.
            Panel {
                Layout.fillWidth: true
                visible: presenter.showsBody
                implicitHeight: bodyColumn.implicitHeight + 32
                cornerRadius: 14
                fill: Theme.chromeFill
                stroke: Theme.subtleStroke
                lineWidth: 0.5

                ColumnLayout {
                    id: bodyColumn

                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Label {
                        text: "Skill Instructions"
                        font.pixelSize: Typography.headline
                        font.bold: true
                        color: Theme.primaryText
                    }
                    Panel {
                        Layout.fillWidth: true
                        implicitHeight: bodyText.implicitHeight + 24
                        cornerRadius: 10
                        fill: Theme.recessedFill
                        stroke: "transparent"
                        lineWidth: 0.5

                        TextEdit {
                            id: bodyText

                            objectName: "skillBody"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 12
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                            text: presenter.body
                            font.pixelSize: Typography.caption
                            font.family: Typography.monospaceFamily
                            color: Theme.primaryText
                            selectionColor: Theme.selectionFill
                            selectedTextColor: Theme.primaryText
                        }
                    }
                }
            }
        }
    }

    // --- The confirmation before removing everything ---

    Dialog {
        id: uninstallAllConfirmation

        objectName: "uninstallAllConfirmation"
        parent: Overlay.overlay
        // An alert: above any sheet.
        z: 10
        anchors.centerIn: parent
        width: 420
        modal: true
        visible: pane.model.skills.showUninstallAllConfirmation
        onClosed: pane.model.skills.showUninstallAllConfirmation = false
        padding: 20
        topPadding: 20

        background: Panel {
            cornerRadius: 12
            fill: Theme.windowBackground
            stroke: Theme.strongStroke
            lineWidth: 0.5
        }
        contentItem: ColumnLayout {
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: "Uninstall all skills?"
                wrapMode: Text.Wrap
                font.pixelSize: Typography.headline
                font.bold: true
                color: Theme.primaryText
            }
            Label {
                objectName: "uninstallAllMessage"
                Layout.fillWidth: true
                text: presenter.uninstallAllMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Typography.body
                color: Theme.secondaryText
            }
        }
        footer: RowLayout {
            spacing: 8

            Item {
                Layout.fillWidth: true
            }
            ThemedButton {
                objectName: "cancelUninstallAll"
                Layout.bottomMargin: 20
                text: "Cancel"
                onClicked: uninstallAllConfirmation.close()
            }
            ThemedButton {
                objectName: "confirmUninstallAll"
                Layout.rightMargin: 20
                Layout.bottomMargin: 20
                text: "Uninstall All"
                destructive: true
                onClicked: {
                    uninstallAllConfirmation.close()
                    presenter.uninstallAll()
                }
            }
        }
    }
}
