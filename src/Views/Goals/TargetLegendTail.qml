import QtQuick
import QtQuick.Shapes

// The trapezoid behind the focus legend: full width at the top, the bottom
// edge 6 in from the leading side and 12 % of the width (at most 28) in from
// the trailing side.
Shape {
    id: tail
    property color fillColor: "#EEEEEE"
    Accessible.ignored: true
    ShapePath {
        strokeWidth: -1
        fillColor: tail.fillColor
        startX: 0; startY: 0
        PathLine { x: tail.width; y: 0 }
        PathLine { x: tail.width - Math.min(0.12 * tail.width, 28); y: tail.height }
        PathLine { x: 6; y: tail.height }
        PathLine { x: 0; y: 0 }
    }
}
