import QtQuick

// The content of the floating focus overlay (680 × 440): the creature, the
// hotspot that reveals the replies, and the bubble and pills of the
// presentation. Every rule is FlowOverlayModel's.
Item {
    id: root
    // A FlowOverlayModel; without one nothing shows.
    property var overlay: null
    readonly property var shown: overlay ? overlay : nothing
    width: 680
    height: 440

    QtObject {
        id: nothing
        property string kind: "hidden"
        property string bubbleText: ""
        property bool showsBubble: false
        property point bubbleOffset
        property bool showsNudgePills: false
        property bool showsEndPills: false
        property bool showsBreakBubble: false
        property string breakCountdown: ""
        property bool showsHotspot: false
        property rect hotspotRect
        property point pillsOffset
        property bool escalated: false
        property bool showSnoozeOptions: false
        property point creatureOffset
        property string creatureSource: ""
        property int creatureFrameCount: 0
        property int creatureFrame: 0
        property point creatureShift
        property bool dragPressed: false
        function reveal() {}
        function pressHotspotAtPointer() {}
        function moveHotspotToPointer() {}
        function releaseHotspot() {}
        function backToWork() {}
        function toggleSnoozeOptions() {}
        function snooze(minutes) {}
        function correctMistake() {}
        function startNewSession() {}
        function done() {}
    }

    // Where the window takes the pointer: the hotspot, the bubbles and the
    // pills that show; clicks anywhere else reach the windows below.
    readonly property var inputRects: {
        const rects = []
        for (const item of [hotspot, bubble, breakBubble, nudgePills, endPills])
            if (item.visible)
                rects.push(Qt.rect(item.x, item.y, item.width + (item.tail ? item.tail : 0), item.height))
        return rects
    }

    FlowCreature {
        objectName: "flowCreature"
        x: root.shown.creatureOffset.x
        y: root.shown.creatureOffset.y
        source: root.shown.creatureSource
        frameCount: root.shown.creatureFrameCount
        frame: root.shown.creatureFrame
        shift: root.shown.creatureShift
    }

    // Hovering the creature (or pressing this, for the keyboard and screen
    // readers) shows the bubble and the replies; dragging it moves the panel.
    MouseArea {
        id: hotspot
        objectName: "flowOverlayHotspot"
        visible: root.shown.showsHotspot
        x: root.shown.hotspotRect.x
        y: root.shown.hotspotRect.y
        width: root.shown.hotspotRect.width
        height: root.shown.hotspotRect.height
        hoverEnabled: true
        cursorShape: root.shown.dragPressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onEntered: Qt.callLater(root.shown.reveal)
        onClicked: root.shown.reveal()
        onPressed: root.shown.pressHotspotAtPointer()
        onPositionChanged: if (pressed) root.shown.moveHotspotToPointer()
        onReleased: root.shown.releaseHotspot()
        onCanceled: root.shown.releaseHotspot()
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Show replies")
        Accessible.onPressAction: root.shown.reveal()
    }

    FlowSpeechBubble {
        id: bubble
        objectName: "flowOverlayBubble"
        visible: root.shown.showsBubble
        x: root.shown.bubbleOffset.x
        y: root.shown.bubbleOffset.y
        opacity: visible ? 1 : 0
        scale: visible ? 1 : 0.9
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on scale { NumberAnimation { duration: 200 } }
        Text {
            objectName: "flowOverlayBubbleText"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: root.shown.bubbleText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: "Figtree"
            font.pixelSize: 14
            color: "black"
        }
    }

    FlowSpeechBubble {
        id: breakBubble
        objectName: "flowOverlayBreak"
        visible: root.shown.showsBreakBubble
        x: root.shown.bubbleOffset.x
        y: root.shown.bubbleOffset.y
        Text {
            textFormat: Text.PlainText
            text: qsTr("Break time!")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: "Figtree"
            font.pixelSize: 14
            color: "black"
        }
        Text {
            visible: text !== ""
            textFormat: Text.PlainText
            text: root.shown.breakCountdown
            font.family: "Figtree"
            font.pixelSize: 13
            color: Qt.rgba(0, 0, 0, 0.6)
        }
    }

    Column {
        id: nudgePills
        objectName: "flowNudgePills"
        visible: root.shown.showsNudgePills
        x: root.shown.pillsOffset.x
        y: root.shown.pillsOffset.y
        spacing: 7
        FlowOverlayPill {
            objectName: "flowBackToWorkPill"
            text: qsTr("Whoops! I'll get back to work.")
            showsChevron: true
            onClicked: root.shown.backToWork()
        }
        FlowOverlayPill {
            text: qsTr("Just a few more minutes!")
            fillOpacity: root.shown.showSnoozeOptions ? 0.8 : 0.5
            onClicked: root.shown.toggleSnoozeOptions()
        }
        Row {
            visible: root.shown.showSnoozeOptions
            spacing: 5
            Repeater {
                model: [5, 10, 15]
                FlowOverlayPill {
                    required property int modelData
                    text: qsTr("%1 min").arg(modelData)
                    fillOpacity: 0.75
                    onClicked: root.shown.snooze(modelData)
                }
            }
        }
        FlowOverlayPill {
            text: qsTr("Correct Flow's mistake")
            onClicked: root.shown.correctMistake()
        }
    }

    Column {
        id: endPills
        objectName: "flowEndPills"
        visible: root.shown.showsEndPills
        x: root.shown.pillsOffset.x
        y: root.shown.pillsOffset.y
        spacing: 7
        FlowOverlayPill {
            text: qsTr("Start a new session")
            onClicked: root.shown.startNewSession()
        }
        FlowOverlayPill {
            text: qsTr("Done")
            onClicked: root.shown.done()
        }
    }
}
