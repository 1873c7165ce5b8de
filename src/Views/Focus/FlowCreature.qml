import QtQuick

// A stand-in for the creature's clips: a small pixel creature drawn in place,
// on fire for an escalated nudge and in a tub during a break.
Item {
    id: creature
    property string mood: "wave" // "wave", "fire", "bath"
    width: 96
    height: 104

    Rectangle {
        id: body
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: creature.mood === "bath" ? 18 : 0
        width: 72
        height: 72
        radius: 18
        color: creature.mood === "fire" ? "#F26B3A" : "#7FB7A4"
        border.color: "#2E3A36"
        border.width: 4
        Rectangle { x: 16; y: 24; width: 9; height: 11; color: "#2E3A36" }
        Rectangle { x: 46; y: 24; width: 9; height: 11; color: "#2E3A36" }
        Rectangle { x: 25; y: 46; width: 22; height: 6; color: "#2E3A36" }
        SequentialAnimation on rotation {
            running: creature.visible && creature.mood === "wave"
            loops: Animation.Infinite
            NumberAnimation { to: 6; duration: 400; easing.type: Easing.InOutQuad }
            NumberAnimation { to: -6; duration: 400; easing.type: Easing.InOutQuad }
        }
    }
    Rectangle {
        visible: creature.mood === "bath"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 94
        height: 34
        radius: 12
        color: "#9CC9E8"
        border.color: "#2E3A36"
        border.width: 4
    }
}
