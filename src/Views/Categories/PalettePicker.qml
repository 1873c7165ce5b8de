import QtQuick
import Ombrix.Components
import Ombrix.Categories

// The palette control on its dot canvas: dragging the handle turns the
// swatches; the organiser keeps the reported angle and radius.
Item {
    id: picker
    property var organizer: null
    width: 224
    height: 224

    ColorPickerModel {
        id: palette
        numPoints: picker.organizer ? picker.organizer.numPoints : 3
        onReported: (colors, radius, angle) => {
            if (!picker.organizer)
                return
            picker.organizer.updatePaletteRadius(radius)
            picker.organizer.updatePaletteAngle(angle)
        }
    }
    Component.onCompleted: palette.appeared()

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        clip: true
        Canvas {
            id: dots
            anchors.fill: parent
            property color dotColor: Theme.adaptive(Qt.rgba(0, 0, 0, 0.12), Qt.rgba(1, 1, 1, 0.14), Theme.isDark)
            onDotColorChanged: requestPaint()
            onPaint: {
                const context = getContext("2d")
                context.reset()
                context.fillStyle = dotColor
                for (let x = 5; x <= width + 1; x += 10)
                    for (let y = 5; y <= height + 1; y += 10) {
                        context.beginPath()
                        context.arc(x, y, 1, 0, 2 * Math.PI)
                        context.fill()
                    }
            }
        }
    }

    Repeater {
        model: palette.handles
        Rectangle {
            required property var modelData
            width: modelData.diameter
            height: modelData.diameter
            radius: width / 2
            x: modelData.x - width / 2
            y: modelData.y - height / 2
            z: modelData.z
            color: modelData.color
            opacity: modelData.opacity
            border.color: Qt.rgba(1, 1, 1, modelData.ringOpacity)
            border.width: modelData.ringWidth
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onPressed: mouse => palette.pressAt(mouse.x, mouse.y)
        onPositionChanged: mouse => { if (pressed) palette.dragTo(mouse.x, mouse.y) }
    }
    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Color palette")
}
