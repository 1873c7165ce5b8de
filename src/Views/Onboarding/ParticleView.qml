import QtQuick

// One particle of the progress ring, centred on the ring's centre. When it
// comes on screen it waits `piece.delay` seconds and then flies once over
// `piece.duration`: out towards its target and back while it shrinks to
// nothing and fades. `progress` runs from 0 to 1 along the flight.
Item {
    id: view
    property var piece: ({ size: 0, targetX: 0, targetY: 0, color: "transparent", delay: 0, duration: 0 })
    property real progress: 0

    width: piece.size
    height: piece.size
    opacity: 1 - progress
    enabled: false
    Accessible.ignored: true
    // The offset first; the scale about the frame's centre shrinks it too.
    transform: [
        Translate { x: view.piece.targetX * view.progress; y: view.piece.targetY * view.progress },
        Scale {
            origin.x: view.width / 2; origin.y: view.height / 2
            xScale: 1 - view.progress; yScale: 1 - view.progress
        }
    ]

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: view.piece.color
        antialiasing: true
    }

    SequentialAnimation {
        id: flight
        PauseAnimation { duration: view.piece.delay * 1000 }
        NumberAnimation {
            target: view; property: "progress"; to: 1
            duration: view.piece.duration * 1000
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.16, 0.84, 0.44, 1.0, 1, 1]
        }
    }
    Component.onCompleted: flight.start()
}
