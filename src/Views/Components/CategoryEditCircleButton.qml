import QtQuick
import Ombrix.Components

// A round edit button: the pencil mark on the theme's edit fill, with its
// glow and border. `text` is its accessible name (it shows only the mark),
// "Edit categories" unless the caller names what it edits.
PressScaleButton {
    id: button
    property real diameter: 24
    property real iconSize: diameter * 0.6
    text: qsTr("Edit categories")

    contentItem: Item {
        implicitWidth: button.diameter
        implicitHeight: button.diameter
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.editButtonFill
        }
        InnerGlow {
            anchors.fill: parent
            color: Theme.editButtonInnerGlow
            cornerRadius: width / 2
            radius: 3
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: Theme.editButtonBorder
            border.width: 0.75
        }
        SymbolImage {
            anchors.centerIn: parent
            name: "pencil"
            size: button.iconSize
            color: Theme.adaptive("white", Theme.controlText, Theme.isDark)
        }
    }
}
