import QtQuick
import Ombrix.Components
import Ombrix.Timeline

// The thinking spinner: a 3 × 3 grid of rounded pixels with a glowing wave
// running across it and a blurred bloom on top (its pictures are drawn once
// and shown in turn). It animates only while it is shown in a window that
// is on screen and active (the person is looking at it: a window left open
// beside other work keeps still, and so does the screen being recorded)
// and motion is not reduced; otherwise it shows one still frame.
Item {
    id: root
    // "statusCard" (the status cards' colours) or "reference".
    property string configuration: "statusCard"
    property real visualScale: 1
    readonly property bool animating: visible && Window.window !== null && Window.window.visible
                                      && Window.window.visibility !== Window.Minimized && Window.active
                                      && !Motion.reduceMotion
    readonly property alias spinner: spinnerModel
    // The loop's frame on show; -1 for the still frame.
    readonly property alias frame: frames.frame

    implicitWidth: spinnerModel.sideLength * visualScale
    implicitHeight: spinnerModel.sideLength * visualScale
    width: implicitWidth
    height: implicitHeight
    Accessible.ignored: true

    TimelineSpinnerModel {
        id: spinnerModel
        configuration: root.configuration
    }

    // The bloom spills 20 points (at scale 1) past the grid on every side.
    SpinnerFrames {
        id: frames
        anchors.fill: parent
        spinner: spinnerModel
        visualScale: root.visualScale
        running: root.animating
    }
}
