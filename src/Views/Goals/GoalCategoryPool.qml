import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The categories not yet given to a goal, as chips in wrapping rows. A click
// moves a category one step along untracked → focus → distraction; a chip
// dragged onto a goal panel carries its category's id as plain text. From the
// keyboard Tab reaches each chip: Space or Return presses it as a click does,
// F and D give its category to the focus or the distraction goal as a drop on
// that panel does; the keyboard then stays in the pool, or follows the last
// chip to the goal it went to (`lastChipGiven`).
Item {
    id: pool
    // [{id, name, color, status}]
    property var categories: []
    // The chip that follows the pointer while dragging, above the panels.
    property Item dragGhost: null
    signal cycle(string categoryID)
    // A category given to a goal from the keyboard ("focus" or "distraction").
    signal assign(string categoryID, string kind)
    // The keyboard gave the pool's last chip to that goal: the keyboard goes
    // there with it.
    signal lastChipGiven(string categoryID, string kind)

    // The chips are made anew when the pool changes: once they are, the
    // keyboard goes to the chip at `index`, or the last; with none left, the
    // chip given away (`categoryID`, to goal `kind`) takes it along.
    function focusChipAt(index, categoryID, kind) {
        Qt.callLater(() => {
            if (chips.count > 0)
                KeyboardFocus.handOver(chips.itemAt(Math.min(index, chips.count - 1)))
            else
                pool.lastChipGiven(categoryID, kind)
        })
    }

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
                id: chips
                model: pool.categories
                delegate: GoalCategoryChip {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "poolChip_" + modelData.name
                    title: modelData.name
                    color: modelData.color
                    status: modelData.status
                    opacity: chipMouse.drag.active ? 0.4 : 1
                    // The pointer's hint on hover; a screen reader hears it
                    // with the chip's keys.
                    readonly property string hint: qsTr("Drag into a goal panel, or click to cycle between Focus, Distraction, and untracked")
                    ToolTip.visible: chipMouse.containsMouse && !chipMouse.pressed && !chipMouse.drag.active
                    ToolTip.delay: 800
                    ToolTip.text: hint
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.description: qsTr("%1. Press F to add it to Focus, or D to add it to Distraction.").arg(hint)
                    // The chip goes with the change: where the keyboard goes next
                    // is asked for before it. A pool chip is untracked: a
                    // press takes it to the focus goal.
                    Accessible.onPressAction: {
                        if (chip.activeFocus)
                            pool.focusChipAt(chip.index, modelData.id, "focus")
                        pool.cycle(modelData.id)
                    }
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        const kind = event.key === Qt.Key_F ? "focus" : event.key === Qt.Key_D ? "distraction" : ""
                        if (kind === "" || event.modifiers !== Qt.NoModifier)
                            return
                        event.accepted = true
                        pool.focusChipAt(chip.index, modelData.id, kind)
                        pool.assign(modelData.id, kind)
                    }
                    FocusRing {
                        shown: chip.activeFocus
                        cornerRadius: 6
                    }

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
