import QtQuick
import Ombrix.Components

// The round goal badge: the focus or distraction mark on the bubble fill.
// `tint` draws the mark in one colour (the muted one of a disabled header);
// otherwise it has the goal's own colour.
Item {
    id: bubble
    property string kind: "focus"
    property color outline: Theme.targetsBubbleBorder
    property real outlineWidth: Theme.isDark ? 0.75 : 1
    property color tint: "transparent"
    property real iconSize: 22

    width: 36
    height: 36

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.targetsBubbleFill
        border.color: bubble.outline
        border.width: bubble.outlineWidth
    }
    SymbolImage {
        anchors.centerIn: parent
        name: bubble.kind === "focus" ? "brain.head.profile.fill" : "bolt.fill"
        size: bubble.iconSize
        color: bubble.tint.a > 0 ? bubble.tint : (bubble.kind === "focus" ? "#628CFF" : "#FA8282")
    }
}
