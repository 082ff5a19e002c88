import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The skills manager's sidebar: a search field over the skills and one row per skill, with a dot
// per host where it is installed. It only reads and writes the model's skill state (the search
// text and the selection); it starts no scan.
Item {
    id: sidebar

    required property AppModel model

    SkillStatusListModel {
        id: rows
        skills: sidebar.model.skills
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The search bar.
        Panel {
            id: searchBar

            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            implicitHeight: searchRow.implicitHeight + 12
            cornerRadius: 12
            fill: Theme.fieldFill
            stroke: Theme.subtleStroke
            lineWidth: 0.5

            RowLayout {
                id: searchRow

                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 8

                SymbolIcon {
                    name: "magnifyingglass"
                    size: 13
                    color: Theme.secondaryText
                }
                TextField {
                    id: searchField

                    objectName: "skillSearchField"
                    Layout.fillWidth: true
                    padding: 0
                    background: null
                    placeholderText: "Search skills"
                    placeholderTextColor: Theme.tertiaryText
                    color: Theme.primaryText
                    selectionColor: Theme.selectionFill
                    selectedTextColor: Theme.primaryText
                    font.pixelSize: Typography.body
                    text: sidebar.model.skills.skillSearchText
                    onTextEdited: sidebar.model.skills.skillSearchText = text

                    FocusRing {
                        always: true
                        radius: 8
                    }
                }
                AbstractButton {
                    objectName: "clearSkillSearchButton"
                    visible: sidebar.model.skills.skillSearchText.length > 0
                    padding: 0
                    Accessible.name: "Clear search"
                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        size: 13
                        color: Theme.secondaryText
                    }
                    onClicked: sidebar.model.skills.skillSearchText = ""

                    FocusRing {
                        radius: 6
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.subtleStroke
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            SidebarBackdrop {
                anchors.fill: parent
            }

            ListView {
                id: list

                objectName: "skillList"
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                model: rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: AbstractButton {
                    id: row

                    required property string statusID
                    required property string name
                    required property var hostDots
                    required property string countText
                    readonly property bool selected: sidebar.model.skills.selectedSkillID === statusID

                    objectName: "skillRow"
                    width: ListView.view.width
                    leftInset: 8
                    rightInset: 8
                    topInset: 2
                    bottomInset: 2
                    leftPadding: 18
                    rightPadding: 18
                    topPadding: 8
                    bottomPadding: 8
                    Accessible.name: name
                    onClicked: sidebar.model.skills.selectedSkillID = statusID

                    background: Rectangle {
                        radius: 7
                        color: row.selected ? Theme.selectionFill : (row.hovered ? Theme.hoverFill : "transparent")
                    }
                    contentItem: ColumnLayout {
                        spacing: 4

                        Label {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Typography.body
                            color: Theme.primaryText
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            Repeater {
                                model: row.hostDots

                                Rectangle {
                                    required property var modelData

                                    objectName: "hostDot"
                                    implicitWidth: 6
                                    implicitHeight: 6
                                    radius: 3
                                    color: modelData.installed ? Theme.success : Theme.strongStroke
                                    ToolTip.visible: dotHover.hovered
                                    ToolTip.text: modelData.tooltip
                                    ToolTip.delay: 400

                                    HoverHandler {
                                        id: dotHover
                                        margin: 3
                                    }
                                }
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                            Label {
                                text: row.countText
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.caption2
                                color: Theme.secondaryText
                            }
                        }
                    }

                    FocusRing {
                        radius: 10
                    }
                }
            }

            // While a scan runs it covers the rows, also those of an earlier scan.
            Rectangle {
                objectName: "skillsScanningOverlay"
                anchors.fill: parent
                visible: sidebar.model.skills.isScanningSkills
                color: Theme.toolbarFill

                Column {
                    anchors.centerIn: parent
                    spacing: 8

                    BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: 28
                        implicitHeight: 28
                        running: parent.visible
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Scanning…"
                        font.pixelSize: Typography.caption
                        color: Theme.secondaryText
                    }
                }
            }

            // A search that matches nothing.
            ColumnLayout {
                objectName: "skillsNoResults"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !sidebar.model.skills.isScanningSkills && list.count === 0
                         && sidebar.model.skills.skillSearchText.length > 0
                spacing: 8

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "magnifyingglass"
                    size: 32
                    color: Theme.tertiaryText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "No Results for “" + sidebar.model.skills.skillSearchText + "”"
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.title3
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Check the spelling or try a new search."
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.body
                    color: Theme.secondaryText
                }
            }
        }
    }
}
