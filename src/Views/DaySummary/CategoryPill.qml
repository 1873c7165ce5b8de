import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// A selectable category chip: the category's colour dot and name. Its look
// follows `isSelected` only; a click reports `tapped`. A name longer than
// `maximumWidth` allows wraps onto further lines and the chip grows.
// `dashedBorder` (the idle category when not selected) draws the border
// 2 on, 2 off in the chip border colour instead of a solid line. Checked
// while selected (see PressScaleButton).
PressScaleButton {
    id: pill
    property string name
    property color dotColor: "gray"
    property bool isSelected: false
    property bool dashedBorder: false
    property real maximumWidth: Infinity
    signal tapped()

    text: name
    checked: isSelected
    onClicked: tapped()

    contentItem: Rectangle {
        implicitWidth: row.width + 12
        implicitHeight: row.height + 8
        radius: 6
        color: pill.isSelected ? Theme.controlFill : Theme.chipFill
        border.width: pill.dashedBorder ? 0 : 0.75
        border.color: pill.isSelected ? Theme.controlBorder : Theme.chipBorder
        Shape {
            objectName: "dashedBorder"
            anchors.fill: parent
            visible: pill.dashedBorder
            antialiasing: true
            // Inset by half the line so that it lies inside the chip; corners of radius 6.
            ShapePath {
                id: edge
                readonly property real w: pill.contentItem.width
                readonly property real h: pill.contentItem.height
                readonly property real i: 0.375
                readonly property real r: 6 - 0.375
                strokeColor: Theme.chipBorder
                strokeWidth: 0.75
                fillColor: "transparent"
                strokeStyle: ShapePath.DashLine
                dashPattern: [2 / 0.75, 2 / 0.75]
                startX: edge.i + edge.r; startY: edge.i
                PathLine { x: edge.w - edge.i - edge.r; y: edge.i }
                PathArc { x: edge.w - edge.i; y: edge.i + edge.r; radiusX: edge.r; radiusY: edge.r }
                PathLine { x: edge.w - edge.i; y: edge.h - edge.i - edge.r }
                PathArc { x: edge.w - edge.i - edge.r; y: edge.h - edge.i; radiusX: edge.r; radiusY: edge.r }
                PathLine { x: edge.i + edge.r; y: edge.h - edge.i }
                PathArc { x: edge.i; y: edge.h - edge.i - edge.r; radiusX: edge.r; radiusY: edge.r }
                PathLine { x: edge.i; y: edge.i + edge.r }
                PathArc { x: edge.i + edge.r; y: edge.i; radiusX: edge.r; radiusY: edge.r }
            }
        }
        Row {
            id: row
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: pill.dotColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "categoryPillName"
                // The width offered: the name's own, or what is left of the maximum.
                width: Math.min(implicitWidth, Math.max(0, pill.maximumWidth - 12 - 8 - 4))
                textFormat: Text.PlainText
                text: pill.name
                wrapMode: Text.Wrap
                font.family: "Figtree"
                font.pixelSize: 10
                font.weight: Font.Medium
                color: pill.isSelected ? Theme.controlText : Theme.chipText
            }
        }
    }
}
