import QtQuick
import QtQuick.Shapes
import Ombrix.Onboarding

// The onboarding progress ring: `totalSegments` arcs with gaps and the
// percentage in the middle, drawn in a 140 × 140 area centred in the item.
// It comes on screen showing `filledSegments` as they are; each later growth
// of `filledSegments` winds the ring up and pops it, sweeps the new segments
// in one after another with a particle burst each, counts the percentage up
// and, on reaching the last segment, throws three waves of confetti. A
// smaller count changes nothing: the ring never empties. Takes no clicks.
Item {
    id: ring
    property int totalSegments: 6
    property int filledSegments: 0
    // For tests: a fixed seed makes the bursts' random draws repeatable.
    property alias seed: ringState.seed

    readonly property alias ringModel: ringState
    property bool initialized: false
    property int displayPercent: 0
    property real percentScale: 1
    property real ringScale: 1
    property real ringRotation: 0

    readonly property color trackColor: Qt.rgba(1, 200 / 255, 160 / 255, 0.3)
    readonly property color fillColor: "#FF8D40"
    readonly property color textColor: "#FF8D40"
    readonly property var windUp: [0.4, 0.0, 1.0, 1.0, 1, 1]
    readonly property var overshoot: [0.34, 1.56, 0.64, 1.0, 1, 1]
    readonly property var pulse: [0.25, 0.1, 0.25, 1.0, 1, 1]

    implicitWidth: 140
    implicitHeight: 140
    enabled: false
    Accessible.role: Accessible.ProgressBar
    Accessible.name: qsTr("Onboarding progress")
    Accessible.description: displayPercent + "%"

    ProgressRingModel {
        id: ringState
        totalSegments: ring.totalSegments
    }

    onFilledSegmentsChanged: advanceTo(filledSegments)
    Component.onCompleted: initializeState()

    function initializeState() {
        if (initialized)
            return
        initialized = true
        segments.model = totalSegments
        for (let i = 0; i < segments.count; ++i)
            segments.itemAt(i).show(i < filledSegments)
        ringState.renderedSegments = Math.min(filledSegments, totalSegments)
        displayPercent = ringState.percent(filledSegments)
    }

    // Runs `step` once, `seconds` from now, as a task of its own.
    function after(seconds, step) {
        const task = pause.createObject(ring, { interval: Math.round(seconds * 1000) })
        task.triggered.connect(function() { step(); task.destroy() })
        task.start()
    }
    Component {
        id: pause
        Timer { repeat: false }
    }

    // Animates one property from where it is drawn now.
    function animate(animation, to, seconds, curve) {
        animation.stop()
        animation.to = to
        animation.duration = Math.round(seconds * 1000)
        animation.easing.bezierCurve = curve
        animation.start()
    }
    NumberAnimation { id: scaleMotion; target: ring; property: "ringScale"; easing.type: Easing.BezierSpline }
    NumberAnimation { id: turnMotion; target: ring; property: "ringRotation"; easing.type: Easing.BezierSpline }

    function advanceTo(target) {
        if (!initialized)
            return
        const plan = ringState.planAdvance(target)
        if (!plan.valid)
            return
        animate(scaleMotion, 0.95, 0.12, windUp)
        animate(turnMotion, -1.5, 0.12, windUp)
        after(0.08, function() {
            animate(scaleMotion, plan.popScale, 0.25, overshoot)
            animate(turnMotion, 0, 0.25, overshoot)
            for (let k = 0; k < plan.count; ++k) {
                const index = plan.from + k
                after(k * 0.07, function() { fillSegment(index, plan) })
            }
            ringState.renderedSegments = plan.to
            if (plan.reachesEnd)
                ringState.spawnConfetti(40, 140)
            animateCounter(plan.fromPercent, plan.toPercent, plan.count * 0.07 + 0.25)
            after(plan.count * 0.07 + 0.12, function() {
                animate(scaleMotion, 1.0, 0.4, overshoot)
                animate(turnMotion, 0, 0.4, overshoot)
                after(0.2, function() {
                    if (plan.reachesEnd)
                        ringState.celebrate()
                })
            })
        })
    }

    function fillSegment(index, plan) {
        if (index >= segments.count)
            return
        segments.itemAt(index).sweep()
        ringState.spawnParticles(plan.particlesPerSegment, plan.particleSpread, ringState.segmentMidAngle(index))
    }

    // Counts the percentage up from `from` to `to`, eased out, bouncing at
    // every new value shown.
    function animateCounter(from, to, seconds) {
        const start = ringState.clock()
        let last = from
        const ticker = counterTick.createObject(ring)
        ticker.triggered.connect(function() {
            const p = Math.min((ringState.clock() - start) / seconds, 1)
            const value = ringState.counterValue(from, to, p)
            if (value !== last) {
                displayPercent = value
                bouncePercent()
            }
            if (p >= 1) {
                displayPercent = to
                ticker.destroy()
                return
            }
            last = value
        })
        ticker.start()
    }
    Component {
        id: counterTick
        Timer { interval: 16; repeat: true }
    }

    function bouncePercent() {
        percentUp.stop(); percentDown.stop()
        percentUp.start()
        after(0.06, function() { percentDown.start() })
    }
    NumberAnimation { id: percentUp; target: ring; property: "percentScale"; to: 1.05; duration: 60; easing.type: Easing.OutQuad }
    NumberAnimation { id: percentDown; target: ring; property: "percentScale"; to: 1.0; duration: 60; easing.type: Easing.OutQuad }

    Item {
        id: area
        width: 140
        height: 140
        anchors.centerIn: parent

        // The ring: a 76-point circle in a larger square so that the strokes'
        // ends are never cut.
        Item {
            id: ringLayer
            objectName: "ringLayer"
            width: 96
            height: 96
            anchors.centerIn: parent
            scale: ring.ringScale
            rotation: ring.ringRotation

            Repeater {
                model: ring.totalSegments
                Shape {
                    anchors.fill: parent
                    antialiasing: true
                    layer.enabled: true
                    layer.samples: 4
                    ShapePath {
                        strokeColor: ring.trackColor
                        strokeWidth: 8
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.MiterJoin
                        miterLimit: 10
                        PathAngleArc {
                            centerX: 48; centerY: 48; radiusX: 38; radiusY: 38
                            startAngle: ringState.segmentRotation(index)
                            sweepAngle: ringState.segmentFraction * 360
                        }
                    }
                }
            }

            Repeater {
                id: segments
                model: 0 // sized once, on first display
                Shape {
                    id: segment
                    objectName: "ringSegment" + index
                    property real fillAmount: 0
                    property bool fillVisible: false
                    property real strokeWidth: 8
                    anchors.fill: parent
                    antialiasing: true
                    layer.enabled: true
                    layer.samples: 4
                    opacity: fillVisible ? 1 : 0

                    function show(filled) {
                        fillAmount = filled ? ringState.segmentFraction : 0
                        fillVisible = filled
                    }
                    function sweep() {
                        fillVisible = true
                        ring.animate(sweepMotion, ringState.segmentFraction, 0.4, ring.overshoot)
                        ring.animate(strokeMotion, 10.4, 0.2, ring.pulse)
                        ring.after(0.2, function() { ring.animate(strokeMotion, 8, 0.2, ring.pulse) })
                    }
                    NumberAnimation { id: sweepMotion; target: segment; property: "fillAmount"; easing.type: Easing.BezierSpline }
                    NumberAnimation { id: strokeMotion; target: segment; property: "strokeWidth"; easing.type: Easing.BezierSpline }

                    ShapePath {
                        strokeColor: ring.fillColor
                        strokeWidth: segment.strokeWidth
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.MiterJoin
                        miterLimit: 10
                        PathAngleArc {
                            centerX: 48; centerY: 48; radiusX: 38; radiusY: 38
                            startAngle: ringState.segmentRotation(index)
                            sweepAngle: segment.fillAmount * 360
                        }
                    }
                }
            }
        }

        Text {
            objectName: "ringPercent"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: ring.displayPercent + "%"
            font.family: "Figtree"
            font.weight: Font.Bold
            font.pixelSize: 16
            color: ring.textColor
            scale: ring.percentScale
        }

        Repeater {
            model: ringState.particles
            ParticleView {
                anchors.centerIn: parent
                piece: model.piece
            }
        }
        Repeater {
            model: ringState.confetti
            ConfettiView {
                anchors.centerIn: parent
                piece: model.piece
            }
        }
    }
}
