import QtQuick
import Ombrix.Components

// A palette colour the user drags onto a category: the drag carries its hex
// text as plain text. `showHint` shows a one-line hint over it while hovered.
Item {
    id: swatch
    property string hex: "#E5E7EB"
    property bool showHint: false
    signal dragStarted()
    signal dragEnded()

    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: hex

    Rectangle {
        id: tile
        anchors.fill: parent
        radius: 8
        color: swatch.hex
        border.color: Qt.rgba(1, 1, 1, 0.8)
        border.width: 1.5
    }

    // What follows the pointer while dragging.
    Rectangle {
        id: ghost
        // An internal drag's drop event carries its source, not its data.
        readonly property string dragText: swatch.hex
        width: tile.width; height: tile.height
        radius: 8
        color: swatch.hex
        opacity: 0.85
        visible: Drag.active
        Drag.active: mouse.drag.active
        Drag.dragType: Drag.Internal
        Drag.keys: ["text/plain"]
        Drag.mimeData: ({ "text/plain": swatch.hex })
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: height / 2
        Drag.onActiveChanged: if (Drag.active) swatch.dragStarted()
        z: 100
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.OpenHandCursor
        drag.target: ghost
        drag.threshold: 4
        onReleased: {
            ghost.Drag.drop()
            ghost.x = 0
            ghost.y = 0
            swatch.dragEnded()
        }
    }

    Rectangle {
        visible: swatch.showHint && mouse.containsMouse && !ghost.Drag.active
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 2 - 30 - height / 2
        width: hintText.implicitWidth + 16
        height: hintText.implicitHeight + 8
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.8)
        Text {
            id: hintText
            anchors.centerIn: parent
            text: qsTr("Drag to category")
            font.pixelSize: 11
            color: "white"
        }
    }
}
