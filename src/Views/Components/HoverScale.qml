import QtQuick
import Ombrix.Components

// Grows its content about the centre while the pointer is over it. Turning
// `active` off shrinks it back at once, even under the pointer; turning it
// on again waits for the pointer to leave and come back.
Item {
    id: root
    default property alias content: holder.data
    property bool active: true
    property real hoverScale: 1.02
    property real response: 0.24
    property real dampingFraction: 0.82
    readonly property bool hovering: hoverState.hovering

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    QtObject {
        id: hoverState
        property bool hovering: false
    }
    HoverHandler {
        onHoveredChanged: hoverState.hovering = root.active && hovered
    }
    onActiveChanged: if (!active) hoverState.hovering = false

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: hoverState.hovering && !Motion.reduceMotion ? root.hoverScale : 1
        Behavior on scale { OmbrixSpring { response: root.response; dampingFraction: root.dampingFraction } }
    }
}
