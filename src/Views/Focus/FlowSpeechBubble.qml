import QtQuick
import QtQuick.Shapes

// A grey speech bubble with its tail on the right, 147 wide.
Item {
    id: bubble
    default property alias content: column.data
    // How far the tail sticks out past the right edge.
    readonly property real tail: 19
    width: 147
    height: Math.max(49, column.implicitHeight + 16)

    Shape {
        // The tail sticks out 19 past the right edge at mid height.
        x: bubble.width - 30 + 19
        y: (bubble.height - 16) / 2
        width: 30
        height: 16
        ShapePath {
            fillColor: "#D9D9D9"
            strokeColor: "transparent"
            startX: 0; startY: 0
            PathQuad { x: 30; y: 8; controlX: 21; controlY: 0 }
            PathQuad { x: 0; y: 16; controlX: 21; controlY: 16 }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#D9D9D9"
    }
    Column {
        id: column
        x: 11
        width: bubble.width - 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
    }
}
