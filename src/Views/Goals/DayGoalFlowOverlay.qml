import QtQuick
import Ombrix.Components
import Ombrix.Goals

// The day-goal flow over the whole window: yesterday's review, then today's
// set-up. Both screens are laid out on a 1200 × 680 canvas, scaled down to
// fit with 24 points to spare and never enlarged. The backdrop takes every
// click and no key closes it: the flow ends through "Skip today" or
// "Confirm" only.
Item {
    id: overlay
    objectName: "dayGoalFlowOverlay"
    property DayGoalFlowModel flow: null
    // The control that takes the keyboard as the flow opens: the review's
    // only button; on the set-up screen its first control.
    readonly property Item primaryControl: flow && flow.screen === "review" ? setTodaysGoals : null

    // An element of the canvas, placed by its centre.
    component Placed: Item {
        property real centerX
        property real centerY
        x: centerX - width / 2
        y: centerY - height / 2
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: flow && flow.screen === "review" ? qsTr("Yesterday’s review") : qsTr("Today’s goals")

    // Shown: grows from 0.985 about the centre while fading in.
    opacity: 0
    scale: Motion.reduceMotion ? 1 : 0.985
    Component.onCompleted: {
        opacity = 1
        scale = 1
    }
    Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 0 : 220 } }
    Behavior on scale { OmbrixSpring { response: 0.28; dampingFraction: 0.9 } }

    Rectangle {
        anchors.fill: parent
        color: Theme.sheetOverlay
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }
    Keys.onPressed: event => event.accepted = true

    Item {
        id: canvas
        objectName: "goalFlowCanvas"
        width: 1200
        height: 680
        anchors.centerIn: parent
        scale: overlay.flow ? overlay.flow.canvasScale(overlay.width, overlay.height) : 1

        // Review screen.
        Item {
            objectName: "goalReviewScreen"
            anchors.fill: parent
            visible: !!overlay.flow && overlay.flow.screen === "review"

            Placed {
                centerX: 592.4; centerY: 125
                width: 346; height: 44
                Text {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: qsTr("Yesterday’s review")
                    font.family: "Instrument Serif"
                    font.pixelSize: 36
                    font.letterSpacing: -1.08
                    color: Theme.textPrimary
                }
            }
            Placed {
                centerX: 600; centerY: 297
                width: 388; height: 236
                GoalReviewCard {
                    kind: "focus"
                    review: overlay.flow ? overlay.flow.focusReview : ({})
                }
            }
            Placed {
                centerX: 600; centerY: 491.5
                width: 388; height: 123
                GoalReviewCard {
                    kind: "distraction"
                    review: overlay.flow ? overlay.flow.distractionReview : ({})
                }
            }
            Placed {
                centerX: 597.35; centerY: 615
                width: 120; height: 36
                GoalFlowButton {
                    id: setTodaysGoals
                    objectName: "setTodaysGoalsButton"
                    text: qsTr("Set today’s goals")
                    onClicked: overlay.flow.startSetup()
                }
            }
        }

        // Set-up screen.
        Item {
            id: setup
            objectName: "goalSetupScreen"
            anchors.fill: parent
            visible: !!overlay.flow && overlay.flow.screen === "setup"

            Placed {
                centerX: 602; centerY: 64
                width: 620; height: 30
                Text {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.PlainText
                    text: qsTr("Where do you want to spend your time today?")
                    font.family: "Instrument Serif"
                    font.pixelSize: 24
                    color: Theme.textPrimary
                }
            }
            Placed {
                centerX: 601.86; centerY: 171.5
                width: 804; height: 87
                GoalCategoryPool {
                    objectName: "goalCategoryPool"
                    anchors.fill: parent
                    categories: overlay.flow ? overlay.flow.poolCategories : []
                    dragGhost: ghost
                    onCycle: id => overlay.flow.cycleCategory(id)
                    onAssign: (id, kind) => overlay.flow.dropOnPanel(kind, id)
                    onLastChipGiven: (id, kind) => (kind === "focus" ? focusPanel : distractionPanel).focusChipOf(id)
                }
            }
            Placed {
                centerX: 397.86; centerY: 384.5
                width: 396; height: 321
                GoalSetupPanel {
                    id: focusPanel
                    objectName: "focusPanel"
                    goal: overlay.flow ? overlay.flow.focusPanel : ({})
                    onRemoveCategory: id => overlay.flow.removeFromPanel("focus", id)
                    onDropCategory: text => overlay.flow.dropOnPanel("focus", text)
                    onMinutesEdited: minutes => overlay.flow.setGoalMinutes("focus", minutes)
                }
            }
            Placed {
                centerX: 804; centerY: 385.5
                width: 400.28; height: 323
                GoalSetupPanel {
                    id: distractionPanel
                    objectName: "distractionPanel"
                    goal: overlay.flow ? overlay.flow.distractionPanel : ({})
                    onRemoveCategory: id => overlay.flow.removeFromPanel("distraction", id)
                    onDropCategory: text => overlay.flow.dropOnPanel("distraction", text)
                    onMinutesEdited: minutes => overlay.flow.setGoalMinutes("distraction", minutes)
                }
            }
            Placed {
                centerX: 607.45; centerY: 617
                width: buttons.implicitWidth; height: 36
                Row {
                    id: buttons
                    spacing: 10
                    GoalFlowButton {
                        objectName: "skipTodayButton"
                        primary: false
                        text: qsTr("Skip today")
                        onClicked: overlay.flow.skip()
                    }
                    GoalFlowButton {
                        objectName: "confirmGoalsButton"
                        text: qsTr("Confirm")
                        onClicked: overlay.flow.confirm()
                    }
                }
            }

            // The chip that follows the pointer while a pool chip is dragged,
            // above the panels. Its drop carries the category's id text.
            GoalCategoryChip {
                id: ghost
                objectName: "goalChipDragGhost"
                property string dragText
                property bool dragging: false
                z: 100
                visible: dragging
                opacity: 0.9
                Accessible.ignored: true
                Drag.active: dragging
                Drag.dragType: Drag.Internal
                Drag.keys: ["text/plain"]
                Drag.mimeData: ({ "text/plain": dragText })
                Drag.hotSpot.x: width / 2
                Drag.hotSpot.y: height / 2
            }
        }
    }
}
