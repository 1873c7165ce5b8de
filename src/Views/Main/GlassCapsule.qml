import QtQuick
import Ombrix.Components

// The glassy capsule behind the header's controls.
Item {
    id: capsule
    property bool emphasized: false
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.controlFill
    }
    InnerGlow {
        anchors.fill: parent
        cornerRadius: height / 2
        radius: 3
        color: Theme.controlInnerGlow
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.color: Theme.controlBorder
        border.width: capsule.emphasized ? 1 : 0.75
    }
}
