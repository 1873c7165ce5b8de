import QtQuick
import Ombrix.Components

// The categories not yet given to a goal, as chips in wrapping rows. A click
// moves a category one step along untracked → focus → distraction; a chip
// dragged onto a goal panel carries its category's id as plain text.
Item {
    id: pool
    // [{id, name, color, status}]
    property var categories: []
    // The chip that follows the pointer while dragging, above the panels.
    property Item dragGhost: null
    signal cycle(string categoryID)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.sheetCardFill
    }
    InnerGlow {
        anchors.fill: parent
        color: Theme.summaryCardInnerGlow
        cornerRadius: 6
        radius: 4
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.color: Theme.sheetCardBorder
        border.width: 1
    }

    Column {
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: qsTr("Drag and drop to set the categories you want to track")
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Flow {
            objectName: "poolChips"
            width: parent.width
            spacing: 8
            Repeater {
                model: pool.categories
                delegate: GoalCategoryChip {
                    id: chip
                    objectName: "poolChip_" + modelData.name
                    title: modelData.name
                    color: modelData.color
                    status: modelData.status
                    opacity: chipMouse.drag.active ? 0.4 : 1
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.description: qsTr("Drag into a goal panel, or click to cycle between Focus, Distraction, and untracked")
                    Accessible.onPressAction: pool.cycle(modelData.id)

                    MouseArea {
                        id: chipMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        drag.target: pool.dragGhost
                        drag.threshold: 4
                        onPressed: {
                            const ghost = pool.dragGhost
                            if (!ghost)
                                return
                            const at = chip.mapToItem(ghost.parent, 0, 0)
                            ghost.x = at.x
                            ghost.y = at.y
                            ghost.title = modelData.name
                            ghost.color = modelData.color
                            ghost.dragText = modelData.id
                        }
                        onClicked: pool.cycle(modelData.id)
                        onPositionChanged: {
                            if (drag.active && pool.dragGhost && !pool.dragGhost.dragging)
                                pool.dragGhost.dragging = true
                        }
                        onReleased: {
                            // The drop may rebuild the pool, this chip included:
                            // only the ghost is touched after it.
                            const ghost = pool.dragGhost
                            if (ghost && ghost.dragging) {
                                ghost.Drag.drop()
                                ghost.dragging = false
                            }
                        }
                    }
                }
            }
        }
    }
}
