import QtQuick
import Ombrix.Components

// A rating's icon in a square of `size`: a scribble, a neutral face or sparkles.
Item {
    id: icon
    property string rating: "neutral"
    property real size: 16
    readonly property color tint: rating === "distracted" ? "#FF7B67" : rating === "focused" ? "#47D2BD" : "#C8C8C8"
    width: size
    height: size

    SymbolImage {
        anchors.centerIn: parent
        visible: icon.rating !== "neutral"
        name: icon.rating === "distracted" ? "scribble" : "sparkles"
        size: icon.size * 0.9
        color: icon.tint
    }
    // The neutral face: two eyes and a dashed mouth.
    Item {
        anchors.fill: parent
        visible: icon.rating === "neutral"
        Rectangle {
            width: icon.size * 0.23; height: width; radius: width / 2; color: icon.tint
            x: icon.size / 2 - width / 2 - icon.size * 0.2; y: icon.size / 2 - height / 2 - icon.size * 0.05
        }
        Rectangle {
            width: icon.size * 0.35; height: width; radius: width / 2; color: icon.tint
            x: icon.size / 2 - width / 2 + icon.size * 0.15; y: icon.size / 2 - height / 2 - icon.size * 0.08
        }
        Row {
            spacing: icon.size * 0.08
            anchors.horizontalCenter: parent.horizontalCenter
            y: icon.size / 2 - height / 2 + icon.size * 0.25
            Repeater {
                model: 5
                Rectangle {
                    width: index === 0 ? icon.size * 0.08 : icon.size * 0.13
                    height: icon.size * 0.05
                    radius: height / 2
                    color: icon.tint
                }
            }
        }
    }
}
