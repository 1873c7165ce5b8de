import QtQuick

// One piece of confetti of the progress ring, centred on the ring's centre.
// When it comes on screen it waits `piece.delay` seconds and then flies once
// over `piece.duration`: the offset grows towards its target while the piece
// turns by `piece.spin` and scales to `piece.endScale` about its own frame's
// centre (which turns and scales the offset too, a spiral), fading out.
Item {
    id: view
    property var piece: ({ width: 0, height: 0, targetX: 0, targetY: 0, spin: 0, endScale: 1,
                           color: "transparent", delay: 0, duration: 0 })
    property real progress: 0

    width: piece.width
    height: piece.height
    opacity: 1 - progress
    enabled: false
    Accessible.ignored: true
    transform: [
        Translate { x: view.piece.targetX * view.progress; y: view.piece.targetY * view.progress },
        Rotation { origin.x: view.width / 2; origin.y: view.height / 2; angle: view.piece.spin * view.progress },
        Scale {
            origin.x: view.width / 2; origin.y: view.height / 2
            xScale: 1 - (1 - view.piece.endScale) * view.progress
            yScale: 1 - (1 - view.piece.endScale) * view.progress
        }
    ]

    Rectangle {
        anchors.fill: parent
        radius: 2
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
