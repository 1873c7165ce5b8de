import QtQuick
import Ombrix.Components

// A category chip of the goal set-up: a four-dot handle in the category's
// colour, its name and, in a goal panel, a remove mark. An untracked chip
// has a fainter border; focus and distraction chips look alike.
Item {
    id: chip
    property string title
    property color color: "#8E8E93"
    property string status: "untracked"
    property bool showsRemove: false

    // The whole name at its full size; a narrower chip shrinks, then cuts it.
    implicitWidth: 8 + 16 + row.spacing + chipName.implicitWidth + (showsRemove ? row.spacing + removeMark.width : 0)
    implicitHeight: row.implicitHeight + 8

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(chip.color.r, chip.color.g, chip.color.b, chip.color.a * 0.3)
        border.width: 0.5
        border.color: Qt.rgba(chip.color.r, chip.color.g, chip.color.b,
                              chip.color.a * (chip.status === "untracked" ? 0.75 : 1))
    }

    Row {
        id: row
        x: 4
        y: 4
        spacing: 2
        // The drag handle: a 2 × 2 grid of dots.
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Grid {
                anchors.centerIn: parent
                columns: 2
                spacing: 2
                Repeater {
                    model: 4
                    Rectangle { width: 4; height: 4; radius: 2; color: chip.color }
                }
            }
        }
        // The name takes what the chip's width leaves it: it shrinks to 0.8 of
        // its size before it is cut.
        Text {
            id: chipName
            objectName: "goalChipTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, chip.width - 8 - 16 - row.spacing
                                                        - (removeMark.visible ? removeMark.width + row.spacing : 0)))
            textFormat: Text.PlainText
            text: chip.title
            font.family: "Figtree"
            font.pixelSize: 12
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        SymbolImage {
            id: removeMark
            objectName: "goalChipRemoveMark"
            visible: chip.showsRemove
            anchors.verticalCenter: parent.verticalCenter
            name: "xmark"
            size: 7
            color: Theme.textMuted
        }
    }
}
