import QtQuick
import Ombrix.Components

// A small turning arc, shown until the panel's first load has arrived.
Item {
    width: 24
    height: 24
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 2.5
        border.color: Theme.targetsTrackFill
    }
    Rectangle {
        width: 6
        height: 6
        radius: 3
        color: Theme.textSecondary
        x: parent.width / 2 - 3
        y: -1
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: parent.visible
    }
}
