import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tolva

// The header of one project group: the folder (a chevron under the pointer) and name, which
// collapse and expand the group, and the folder's actions button with its popover (a group with a
// folder only). The header is dragged to reorder the groups: each header the drag enters takes the
// dragged group to its place.
Item {
    id: header

    required property AppModel model
    required property ConversationListModel sidebarList
    // Where the dragged header's image follows the pointer.
    property DragProxy dragProxy: null
    property string groupKey: ""
    property string title: ""
    property string projectPath: ""
    property string customLabel: ""
    property string defaultName: ""
    property bool expanded: true
    readonly property bool hasProjectPath: projectPath.length > 0
    readonly property bool hovered: hover.hovered
    readonly property alias actionsPopover: popover

    implicitHeight: Math.max(28, layout.implicitHeight + 6)

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && !popover.visible && !drag.active
    ToolTip.delay: 1200
    ToolTip.text: "Drag to reorder project folders"

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.rightMargin: 8
        spacing: 8

        AbstractButton {
            id: toggle
            objectName: "groupToggle"
            padding: 0
            background: null
            Layout.fillWidth: true
            Layout.fillHeight: true
            Accessible.name: WindowRules.headerLabel(header.title, header.expanded)
            onClicked: header.sidebarList.toggleProjectGroupExpansion(header.groupKey)

            contentItem: RowLayout {
                spacing: 8
                Item {
                    implicitWidth: 14
                    implicitHeight: 14
                    SymbolIcon {
                        objectName: "groupSymbol"
                        anchors.centerIn: parent
                        name: WindowRules.headerSymbol(header.hovered, header.expanded)
                        size: 13
                        color: Theme.secondaryText
                    }
                }
                Label {
                    text: header.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.body
                    font.weight: Font.DemiBold
                    color: Theme.primaryText
                    Layout.fillWidth: true
                }
            }

            FocusRing {
                radius: 8
            }
        }
        IconButton {
            id: actionsButton
            objectName: "groupActionsButton"
            symbol: "ellipsis"
            symbolSize: 14
            frameSize: 22
            shown: WindowRules.headerShowsActions(header.hasProjectPath, header.hovered, popover.visible)
            label: "Project folder actions"
            showsToolTip: false
            onClicked: popover.open()
        }
    }

    ProjectGroupActionsPopover {
        id: popover
        parent: actionsButton
        x: actionsButton.width + 6
        y: Math.round((actionsButton.height - height) / 2)
        model: header.model
        projectPath: header.projectPath
        customLabel: header.customLabel
        defaultName: header.defaultName
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: false
        onActiveChanged: {
            if (active) {
                header.sidebarList.beginProjectGroupDrag(header.groupKey)
                if (header.dragProxy)
                    header.dragProxy.begin(header.title, header.groupKey, centroid.scenePosition)
            } else {
                if (header.dragProxy)
                    header.dragProxy.finish()
                // However the drag ended, it no longer carries a group.
                header.sidebarList.endProjectGroupDrag()
            }
        }
        onCentroidChanged: {
            if (active && header.dragProxy)
                header.dragProxy.follow(centroid.scenePosition)
        }
    }
    DropArea {
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: header.sidebarList.projectGroupDragEntered(header.groupKey)
        onDropped: drop => {
            header.sidebarList.dropOnProjectGroup()
            drop.accept(Qt.MoveAction)
        }
    }
}
