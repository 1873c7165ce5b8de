import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Goals

// One wheel of the duration picker (83 × 170): the selected number large in
// the middle with two smaller neighbours above and below. Dragging, scrolling
// (pixel deltas and angle steps under 120 precisely, whole 120s by lines)
// and clicks on the upper or lower half move it; the wheel takes every
// scroll over it, so nothing behind it scrolls. Tab reaches it; focused, it
// takes Up, Down, Page Up and Page Down.
Item {
    id: column
    property GoalNumberWheelModel wheel: null
    property real numberStackLeft: 5.25
    property real numberStackTop: 12.89
    property real labelLeft: 41.5
    readonly property real numberStackWidth: wheel && wheel.step === 1 ? 34 : 38
    readonly property real labelWidth: wheel && wheel.step === 1 ? 40 : 32
    // The number stack's displacement: from a step's start back to rest, or
    // the pointer's travel not yet absorbed by whole steps while dragging.
    property real offset: 0

    width: 83
    height: 170
    // A screen reader reads the number shown as the spin box's value (Qt's
    // accessibility reads these four properties of the item, and announces
    // each change of `value` by itself).
    readonly property int value: wheel ? wheel.value : 0
    readonly property int minimumValue: wheel ? wheel.low : 0
    readonly property int maximumValue: wheel ? wheel.high : 0
    readonly property int stepSize: wheel ? wheel.step : 1
    // What a screen reader calls the wheel: its label, with the goal it sets.
    property string accessibleName: wheel ? wheel.label : ""
    Accessible.role: Accessible.SpinBox
    Accessible.name: accessibleName
    Accessible.onIncreaseAction: wheel.clickLowerHalf()
    Accessible.onDecreaseAction: wheel.clickUpperHalf()
    activeFocusOnTab: true
    Keys.onPressed: event => event.accepted = column.wheel && column.wheel.pressKey(event.key)
    FocusRing {
        shown: column.activeFocus
        cornerRadius: 6
    }

    function settle() {
        if (Motion.reduceMotion) {
            settleSpring.stop()
            offset = 0
        } else {
            settleSpring.to = 0
            settleSpring.restart()
        }
    }

    OmbrixSpring {
        id: settleSpring
        target: column
        property: "offset"
        response: 0.22
        dampingFraction: 1.0
    }

    Connections {
        target: column.wheel
        function onMotionStarted(offset) {
            settleSpring.stop()
            column.offset = offset
            column.settle()
        }
        function onWheelOffsetChanged() {
            if (column.wheel.dragging) {
                settleSpring.stop()
                column.offset = column.wheel.wheelOffset
            }
        }
        function onSettleRequested() { column.settle() }
    }

    ThemeFill {
        anchors.fill: parent
        radius: 6
        fill: Theme.sheetWheelGradient
    }

    Item {
        anchors.fill: parent
        clip: true

        Column {
            objectName: "numberStack"
            x: column.numberStackLeft
            y: column.numberStackTop + column.offset
            width: column.numberStackWidth
            spacing: 6
            Repeater {
                model: 5
                delegate: Item {
                    readonly property int size: [21, 23, 25, 23, 21][index]
                    width: column.numberStackWidth
                    height: size
                    Text {
                        objectName: "wheelRow" + (index - 2)
                        anchors.fill: parent
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        text: column.wheel ? column.wheel.rows[index] : ""
                        font.family: "Figtree"
                        font.pixelSize: parent.size
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Math.floor(parent.size * 0.85)
                        color: index === 2 ? Theme.textPrimary : Theme.sheetWheelDimText
                    }
                }
            }
        }

        Text {
            x: column.labelLeft
            y: 72
            width: column.labelWidth
            textFormat: Text.PlainText
            text: column.wheel ? column.wheel.label : ""
            font.family: "Figtree"
            font.pixelSize: 14
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.color: Theme.sheetWheelBorder
        border.width: 1
    }

    // Clicks on either half step the value; a vertical drag moves it by
    // 29 points a step.
    MouseArea {
        id: mouse
        objectName: "wheelMouse"
        anchors.fill: parent
        hoverEnabled: true
        property real pressY: 0
        property bool moved: false
        preventStealing: true
        onPressed: mouse => {
            pressY = mouse.y
            moved = false
        }
        onPositionChanged: mouse => {
            if (!pressed)
                return
            const travel = mouse.y - pressY
            if (!moved && Math.abs(travel) < 1)
                return
            moved = true
            column.wheel.dragChanged(travel)
        }
        onReleased: mouse => {
            if (moved)
                column.wheel.dragEnded(mouse.y - pressY)
            else if (mouse.y < 85)
                column.wheel.clickUpperHalf()
            else
                column.wheel.clickLowerHalf()
            moved = false
        }
        onCanceled: {
            if (moved)
                column.wheel.dragEnded(0)
            moved = false
        }
    }

    WheelHandler {
        objectName: "wheelHandler"
        target: null
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        // The event is consumed here; the wheel's rules read its deltas.
        onWheel: event => {
            column.wheel.wheel(event.angleDelta, event.pixelDelta)
            event.accepted = true
        }
    }

    ToolTip.visible: mouse.containsMouse && !mouse.pressed
    ToolTip.delay: 800
    ToolTip.text: column.wheel ? column.wheel.tooltip : ""
}
