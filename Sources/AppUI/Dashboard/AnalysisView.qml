import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The analysis view: the header with the time-range menu, the loading indicators, the tab bar and
// the selected tab's rows (one lazy list over the dashboard's presenter rows), and the sheet that
// shows a suggested edit. Everything it shows comes from `dashboard`; every change goes through it.
//
// Text styles, in pixels: title 17 bold, title-3 15 bold, headline and body 13, callout 12,
// subheadline and caption 11, caption-2 10.
Pane {
    id: view

    required property AnalysisDashboard dashboard

    padding: 0
    background: Rectangle {
        color: Theme.detailBackground
    }
    // The controls' colours, wherever the view is shown.
    palette.window: Theme.windowBackground
    palette.windowText: Theme.primaryText
    palette.base: Theme.fieldFill
    palette.text: Theme.primaryText
    palette.button: Theme.toolbarFill
    palette.buttonText: Theme.primaryText
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.windowBackground
    palette.light: Theme.hoverFill
    palette.midlight: Theme.hoverFill
    palette.mid: Theme.selectionFill
    palette.dark: Theme.strongStroke
    palette.placeholderText: Theme.tertiaryText
    palette.toolTipBase: Theme.chromeFill
    palette.toolTipText: Theme.primaryText

    ColumnLayout {
        id: sheet

        width: Math.min(parent.width, 920)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 16

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 8

                Label {
                    text: "Analyze usage"
                    font.pixelSize: 17
                    font.bold: true
                    color: Theme.primaryText
                }
                Label {
                    Layout.fillWidth: true
                    text: "Counts reflect the conversations currently visible in the library and the selected activity window. Time filtering is based on each conversation's latest activity date."
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.secondaryText
                }
                // The sidebar's search filters the report too: said, so a smaller count is no surprise.
                Label {
                    objectName: "dashboardFilterNote"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: view.dashboard.filterNote
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 6

                Label {
                    text: "Time Range"
                    font.pixelSize: 11
                    color: Theme.secondaryText
                }
                ThemedComboBox {
                    id: timeRangeMenu

                    objectName: "timeRangeMenu"
                    Layout.preferredWidth: 180
                    model: view.dashboard.timeRangeNames
                    currentIndex: view.dashboard.timeRangeIndex
                    Accessible.name: "Time Range"
                    onActivated: index => view.dashboard.chooseTimeRange(index)
                }
            }
        }

        // A refresh keeps the report on screen under this bar.
        Panel {
            id: loadingBar

            objectName: "retroLoadingBar"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            visible: view.dashboard.showsLoadingBar
            cornerRadius: 14
            implicitHeight: loadingBarContent.implicitHeight + 28

            ColumnLayout {
                id: loadingBarContent

                anchors.fill: parent
                anchors.margins: 14
                spacing: 10

                DashboardProgressBar {
                    Layout.fillWidth: true
                    value: view.dashboard.loadingProgress
                }
                Label {
                    text: view.dashboard.statusLine
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.secondaryText
                }
            }
        }

        // Without a report: the progress in the middle of the body.
        Item {
            id: loadingPlaceholder

            objectName: "retroLoadingPlaceholder"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !view.dashboard.hasSummary

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(320, parent.width - 48)
                spacing: 14

                DashboardProgressBar {
                    Layout.fillWidth: true
                    value: view.dashboard.loadingProgress
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: view.dashboard.statusLine
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.secondaryText
                }
            }
        }

        TabFlow {
            id: tabBar

            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.preferredHeight: implicitHeight
            visible: view.dashboard.hasSummary
            horizontalSpacing: 8
            verticalSpacing: 8

            TextMetrics {
                id: badgeMetrics
                font.pixelSize: 11
                font.weight: Font.DemiBold
                text: "0"
            }

            Repeater {
                model: view.dashboard.tabs

                Rectangle {
                    id: chip

                    required property var modelData
                    required property int index
                    readonly property bool selected: modelData.selected

                    implicitWidth: chipRow.implicitWidth + 24
                    // Chips with and without a badge are one height, so a row's titles line up.
                    implicitHeight: Math.max(chipRow.implicitHeight, badgeMetrics.height + 6) + 16
                    radius: height / 2
                    color: selected ? Theme.selectionFill : Theme.chromeFill
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.accessibilityLabel
                    Accessible.onPressAction: view.dashboard.selectTab(index)

                    Row {
                        id: chipRow

                        anchors.centerIn: parent
                        spacing: 8

                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData.title
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            color: chip.selected ? Theme.accent : Theme.primaryText
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: chip.modelData.hasBadge
                            implicitWidth: badgeLabel.implicitWidth + 14
                            implicitHeight: badgeLabel.implicitHeight + 6
                            radius: height / 2
                            color: chip.selected ? Theme.selectionFill : Theme.recessedFill

                            Label {
                                id: badgeLabel

                                anchors.centerIn: parent
                                text: chip.modelData.badge
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: chip.selected ? Theme.accent : Theme.secondaryText
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: view.dashboard.selectTab(chip.index)
                    }
                }
            }
        }

        ListView {
            id: tabContent

            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.dashboard.hasSummary
            clip: true
            topMargin: 4
            bottomMargin: 8
            leftMargin: 24
            rightMargin: 24
            boundsBehavior: Flickable.StopAtBounds
            model: view.dashboard.rows
            ScrollBar.vertical: ScrollBar {
                policy: tabContent.contentHeight > tabContent.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            delegate: AnalysisRow {
                width: tabContent.width - tabContent.leftMargin - tabContent.rightMargin
                dashboard: view.dashboard
            }
        }
    }

    Popup {
        id: suggestedEditSheet

        modal: true
        visible: view.dashboard.showsDraftContent
        width: Math.max(500, Math.min(720, view.width - 80))
        height: Math.max(400, Math.min(560, view.height - 80))
        x: (view.width - width) / 2
        y: (view.height - height) / 2
        padding: 20
        closePolicy: Popup.CloseOnEscape
        onClosed: view.dashboard.closeDraft()
        background: Panel {
            cornerRadius: 14
            fill: Theme.detailBackground
            stroke: Theme.strongStroke
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            RowLayout {
                Layout.fillWidth: true

                Label {
                    Layout.fillWidth: true
                    text: "Suggested Edit"
                    font.pixelSize: 13
                    font.bold: true
                    color: Theme.primaryText
                }
                ThemedButton {
                    id: closeSuggestedEdit

                    objectName: "closeSuggestedEdit"
                    text: "Close"
                    onClicked: view.dashboard.closeDraft()
                }
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                TextArea {
                    id: suggestedEditText

                    text: view.dashboard.draftContent
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.family: "monospace"
                    font.pixelSize: 13
                    color: Theme.primaryText
                    background: null

                    FocusRing {
                        always: true
                        radius: 8
                    }
                }
            }
        }
    }
}
