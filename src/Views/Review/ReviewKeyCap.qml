import QtQuick
import QtQuick.Shapes

// A key cap: the letter Z (`letter`), or an arrow pointing left, up or right
// for a rating (`rating`), like the keys that give it.
Item {
    id: cap
    property real size: 16
    property string letter: ""
    property string rating: "distracted"
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: cap.letter.length > 0 ? 4 : cap.size * 0.25
        color: Qt.rgba(0xD6 / 255, 0xAB / 255, 0x8A / 255, 0.7)
    }
    Text {
        anchors.centerIn: parent
        visible: cap.letter.length > 0
        textFormat: Text.PlainText
        text: cap.letter
        font.family: "Figtree"
        font.bold: true
        font.pixelSize: Math.max(1, cap.size * 0.525)
        color: "white"
    }
    Shape {
        anchors.fill: parent
        visible: cap.letter.length === 0
        rotation: cap.rating === "neutral" ? 90 : cap.rating === "focused" ? 180 : 0
        ShapePath {
            fillColor: "white"
            strokeColor: "transparent"
            startX: cap.size * 0.3125; startY: cap.size * 0.5
            PathLine { x: cap.size * 0.59375; y: cap.size * 0.33762 }
            PathLine { x: cap.size * 0.59375; y: cap.size * 0.66238 }
            PathLine { x: cap.size * 0.3125; y: cap.size * 0.5 }
        }
    }
}
