import QtQuick
import Ombrix.Components
import Ombrix.Timeline

// The thinking spinner: a 3 × 3 grid of rounded pixels with a glowing wave
// running across it and a blurred bloom on top. It animates only while it is
// shown in a window, the application is active and motion is not reduced;
// otherwise it shows one still frame.
Item {
    id: root
    // "statusCard" (the status cards' colours) or "reference".
    property string configuration: "statusCard"
    property real visualScale: 1
    readonly property bool animating: visible && Window.window !== null && Window.window.visible
                                      && Qt.application.state === Qt.ApplicationActive && !Motion.reduceMotion
    readonly property alias spinner: spinnerModel

    implicitWidth: spinnerModel.sideLength * visualScale
    implicitHeight: spinnerModel.sideLength * visualScale
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    TimelineSpinnerModel {
        id: spinnerModel
        configuration: root.configuration
    }

    property real frame: 0
    readonly property int keyframe: animating ? Math.min(spinnerModel.frameCount, Math.round(frame)) : -1
    readonly property var pixelColors: spinnerModel.pixelColors(keyframe)
    readonly property var bloomColors: spinnerModel.bloomColors(keyframe)

    // Restarts from the loop's beginning whenever the spinner starts again.
    NumberAnimation on frame {
        from: 0
        to: spinnerModel.frameCount
        duration: spinnerModel.cycleDuration * 1000
        loops: Animation.Infinite
        running: root.animating
    }

    Item {
        id: scaled
        width: spinnerModel.sideLength
        height: spinnerModel.sideLength
        anchors.centerIn: parent
        scale: root.visualScale

        Item {
            id: pixels
            anchors.fill: parent
            Repeater {
                model: 9
                Rectangle {
                    x: (spinnerModel.pixelSize + spinnerModel.gap) * (index % 3)
                    y: (spinnerModel.pixelSize + spinnerModel.gap) * Math.floor(index / 3)
                    width: spinnerModel.pixelSize
                    height: spinnerModel.pixelSize
                    radius: spinnerModel.cornerRadius
                    color: root.pixelColors[index]
                }
            }
        }
    }

    // The bloom spills 20 points past the grid on every side. Drawn at the
    // spinner's scale rather than scaled up, so that it stays smooth.
    BloomGrid {
        readonly property real unit: root.visualScale
        anchors.centerIn: parent
        width: (spinnerModel.sideLength + 40) * unit
        height: (spinnerModel.sideLength + 40) * unit
        margin: 20 * unit
        columns: 3
        cellSize: spinnerModel.pixelSize * unit
        gap: spinnerModel.gap * unit
        cornerRadius: spinnerModel.cornerRadius * unit
        colors: root.bloomColors
        // As a Gaussian blur reaching twice the spinner's blur radius.
        deviation: (Math.max(1, spinnerModel.blurRadius * 2) + 1) / 3.3333 * unit
    }
}
