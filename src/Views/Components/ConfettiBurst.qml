import QtQuick

// Sixty pieces of confetti thrown out from the centre, falling and fading,
// each time `trigger` changes while the view is shown. Clicks pass through.
Item {
    id: root
    property int trigger: 0
    readonly property int confettiCount: 60
    readonly property var colors: ["#FF6B6B", "#FFD93D", "#6BCB77", "#4D96FF", "#9B5DE5",
                                   "#FF8FAB", "#00C2FF", "#FFA41B", "#F72585", "#7AE582"]
    enabled: false
    Accessible.ignored: true

    function random(low, high) { return low + Math.random() * (high - low) }

    onTriggerChanged: {
        for (let i = 0; i < pieces.count; ++i)
            pieces.itemAt(i).burst()
    }

    Repeater {
        id: pieces
        model: root.confettiCount
        Rectangle {
            id: piece
            width: 6
            height: 10
            radius: 2
            antialiasing: true
            color: root.colors[index % root.colors.length]
            x: root.width / 2 - width / 2 + offsetX
            y: root.height / 2 - height / 2 + offsetY
            opacity: 0
            property real offsetX: 0
            property real offsetY: 0

            function burst() {
                throwX.stop(); throwY.stop(); throwR.stop(); later.stop()
                offsetX = root.random(-60, 60)
                offsetY = -6
                rotation = 0
                opacity = 1
                const spin = root.random(-120, 120)
                throwX.to = root.random(-220, 220); throwY.to = root.random(-30, 50); throwR.to = spin
                fallX.to = root.random(-340, 340); fallY.to = root.random(200, 360)
                fallR.to = spin + root.random(-240, 240)
                throwX.start(); throwY.start(); throwR.start()
                later.start()
            }

            // Throw: a spring out from the centre.
            OmbrixSpring { id: throwX; target: piece; property: "offsetX"; response: 0.4; dampingFraction: 0.65 }
            OmbrixSpring { id: throwY; target: piece; property: "offsetY"; response: 0.4; dampingFraction: 0.65 }
            OmbrixSpring { id: throwR; target: piece; property: "rotation"; response: 0.4; dampingFraction: 0.65 }
            // Fall from 0.3 s for 1.6 s, taking over from the throw; fade from 1.6 s for 0.4 s.
            ParallelAnimation {
                id: later
                SequentialAnimation {
                    PauseAnimation { duration: 300 }
                    ScriptAction { script: { throwX.stop(); throwY.stop(); throwR.stop() } }
                    ParallelAnimation {
                        NumberAnimation { id: fallX; target: piece; property: "offsetX"; duration: 1600; easing.type: Easing.InOutQuad }
                        NumberAnimation { id: fallY; target: piece; property: "offsetY"; duration: 1600; easing.type: Easing.InOutQuad }
                        NumberAnimation { id: fallR; target: piece; property: "rotation"; duration: 1600; easing.type: Easing.InOutQuad }
                    }
                }
                SequentialAnimation {
                    PauseAnimation { duration: 1600 }
                    NumberAnimation { target: piece; property: "opacity"; to: 0; duration: 400; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
