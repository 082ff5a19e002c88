import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The workflow guide's body: the command line and the bundled skill side by side, then the steps
// for referencing other conversations. Shown by the guide sheet and by the onboarding. Texts from
// the guide's tables are shown verbatim; commands and invocations can be selected.
ColumnLayout {
    id: content

    required property WorkflowGuide guide

    spacing: 16

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        WorkflowGuideCard {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: "The `tolva` CLI"
            subtitle: "Read-only analytics over your local conversation library."
            symbol: "terminal"

            Label {
                Layout.fillWidth: true
                text: "Use narrow commands, keep the output structured, and let your coding agent reason from the returned data."
                wrapMode: Text.Wrap
                font.pixelSize: Typography.callout
                color: Theme.secondaryText
            }
            Repeater {
                model: content.guide.commandExamples

                ColumnLayout {
                    id: example

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 6

                    Label {
                        Layout.fillWidth: true
                        text: example.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.caption
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Panel {
                        Layout.fillWidth: true
                        implicitHeight: command.implicitHeight + 16
                        cornerRadius: 10
                        fill: Theme.recessedFill
                        stroke: "transparent"
                        lineWidth: 0.5

                        // A command breaks only where it must: in a narrow card its font steps
                        // down a size before it wraps (a monospaced character is about 0.61 em).
                        DashboardSelectableText {
                            id: command
                            x: 10
                            y: 8
                            width: parent.width - 20
                            text: example.modelData.command
                            font.family: Typography.monospaceFamily
                            font.pixelSize: Math.max(Typography.caption2,
                                                     Math.min(Typography.caption, Math.floor(width / (text.length * 0.61))))
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: example.modelData.note
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.caption
                        color: Theme.secondaryText
                    }
                }
            }
        }

        WorkflowGuideCard {
            id: skillCard

            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignTop
            title: "The bundled `tolva` skill"
            subtitle: "Installed into supported global skills folders on first launch."
            symbol: "puzzlepiece.extension"

            Label {
                Layout.fillWidth: true
                text: "Invoke the same workflow directly inside the host you're already using."
                wrapMode: Text.Wrap
                font.pixelSize: Typography.callout
                color: Theme.secondaryText
            }
            // As many columns of at least 150 points as the card's width holds; the cards of a row
            // share its height.
            Item {
                id: hosts

                readonly property int columns: GridColumns.count(width, 150, 8)
                readonly property real cellWidth: (width - (columns - 1) * 8) / columns
                // One choice for the whole grid, so that cards side by side never mix a badge at the
                // name's end with one below it.
                readonly property bool badgesStacked: {
                    for (let i = 0; i < hostGrid.children.length; ++i) {
                        const card = hostGrid.children[i];
                        if (card.badgeOverflows)
                            return true;
                    }
                    return false;
                }

                Layout.fillWidth: true
                implicitHeight: hostGrid.implicitHeight

                GridLayout {
                    id: hostGrid

                    width: hosts.width
                    columns: hosts.columns
                    columnSpacing: 8
                    rowSpacing: 8

                    Repeater {
                        model: content.guide.hostCards

                        Panel {
                            id: host

                            required property var modelData
                            readonly property bool badgeOverflows: badge.visible
                                && hostName.implicitWidth + 8 + badge.implicitWidth > nameRow.width

                            objectName: "hostCard"
                            Layout.preferredWidth: hosts.cellWidth
                            Layout.fillHeight: true
                            implicitHeight: hostColumn.implicitHeight + 20
                            cornerRadius: 12
                            fill: Theme.recessedFill
                            stroke: "transparent"
                            lineWidth: 0.5

                            ColumnLayout {
                                id: hostColumn

                                x: 10
                                y: 10
                                width: host.width - 20
                                spacing: 4

                                // The name, then the badge at the row's end; the badges go below
                                // the names when one of them does not fit on its line.
                                Item {
                                    id: nameRow

                                    readonly property bool stacked: badge.visible && hosts.badgesStacked

                                    Layout.fillWidth: true
                                    implicitHeight: stacked ? hostName.implicitHeight + 4 + badge.implicitHeight
                                                            : Math.max(hostName.implicitHeight, badge.visible ? badge.implicitHeight : 0)

                                    Label {
                                        id: hostName
                                        anchors.verticalCenter: nameRow.stacked ? undefined : parent.verticalCenter
                                        width: Math.min(implicitWidth, nameRow.width)
                                        text: host.modelData.name
                                        textFormat: Text.PlainText
                                        maximumLineCount: 1
                                        elide: Text.ElideRight
                                        font.pixelSize: Typography.caption
                                        font.weight: Font.DemiBold
                                        color: Theme.primaryText
                                    }
                                    Label {
                                        id: badge
                                        objectName: "launchableBadge"
                                        x: nameRow.stacked ? 0 : nameRow.width - width
                                        y: nameRow.stacked ? hostName.implicitHeight + 4 : (nameRow.height - height) / 2
                                        visible: host.modelData.launchable
                                        text: "Launchable"
                                        leftPadding: 6
                                        rightPadding: 6
                                        topPadding: 3
                                        bottomPadding: 3
                                        font.pixelSize: Typography.caption2
                                        font.weight: Font.DemiBold
                                        color: Theme.successText
                                        background: Rectangle {
                                            radius: height / 2
                                            color: Theme.successFill
                                        }
                                    }
                                }
                                DashboardSelectableText {
                                    Layout.fillWidth: true
                                    text: host.modelData.invocation
                                    wrapMode: TextEdit.NoWrap
                                    font.family: Typography.monospaceFamily
                                    font.pixelSize: Typography.caption
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: host.modelData.note
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Typography.caption2
                                    color: Theme.secondaryText
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    WorkflowGuideCard {
        Layout.fillWidth: true
        title: "Reference other conversations"
        subtitle: "Search, inspect, then hand context to another tool when you want it to continue the work."
        symbol: "arrow.triangle.branch"

        Repeater {
            model: content.guide.steps

            RowLayout {
                id: step

                required property var modelData

                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 12
                    color: Theme.selectionFill

                    Label {
                        anchors.centerIn: parent
                        text: step.modelData.number
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        font.bold: true
                        color: Theme.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3

                    Label {
                        Layout.fillWidth: true
                        text: step.modelData.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.subheadline
                        font.weight: Font.DemiBold
                        color: Theme.primaryText
                    }
                    Label {
                        Layout.fillWidth: true
                        text: step.modelData.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.callout
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }
}
