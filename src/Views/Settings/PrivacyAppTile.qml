import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// An application tile of the Privacy tab: its icon (with a lock when it is
// blocked) over its name, on an ink tint when blocked. A draggable tile
// carries its identifier as plain text. Checked while blocked, as
// PressScaleButton says.
T.AbstractButton {
    id: tile
    property var app: ({})
    property bool draggable: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property bool isBlocked: app.isBlocked === true
    signal triggered()

    objectName: "appTile_" + (app.bundleIdentifier || "")
    width: 82
    height: 88
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.name: app.name || ""
    checked: isBlocked
    Accessible.onPressAction: tile.triggered()
    Accessible.onToggleAction: tile.triggered()
    onClicked: triggered()

    Drag.active: draggable && dragHandler.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": app.bundleIdentifier || "" })
    DragHandler { id: dragHandler; enabled: tile.draggable; target: null }

    background: Rectangle {
        radius: 8
        color: tile.isBlocked ? Qt.rgba(tile.style.ink.r, tile.style.ink.g, tile.style.ink.b, 0.08) : "transparent"
    }
    contentItem: Column {
        spacing: 7
        Item {
            width: 44
            height: 44
            anchors.horizontalCenter: parent.horizontalCenter
            Image {
                anchors.fill: parent
                source: tile.app.iconSource || ""
                sourceSize: Qt.size(88, 88)
                fillMode: Image.PreserveAspectFit
                asynchronous: false
            }
            Rectangle {
                visible: tile.isBlocked
                width: 18
                height: 18
                radius: 9
                x: parent.width - width + 4
                y: parent.height - height + 4
                color: tile.style.ink
                border.color: "white"
                border.width: 1.5
                SymbolImage {
                    anchors.centerIn: parent
                    name: "lock.fill"
                    size: 9
                    color: "white"
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: 76
            height: 30
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.app.name || ""
            color: tile.isBlocked ? tile.style.ink : tile.style.text
            font.family: "Figtree"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
