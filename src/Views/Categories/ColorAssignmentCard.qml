import QtQuick
import Ombrix.Components

// One category of the colour stage: its colour, name and description, and
// the drop target for a swatch. A drop hands its text to the organiser,
// which stores it only when it is a colour.
Rectangle {
    id: card
    property var category: ({ id: "", name: "", details: "", descriptionLine: "", isSystem: false, swatchColor: "#E5E7EB", showsDescription: false })
    property var organizer: null

    width: parent ? parent.width : 300
    height: Math.max(row.implicitHeight, 18) + 32
    radius: 8
    color: Theme.adaptive("white", Qt.rgba(0xC3 / 255, 0xC3 / 255, 0xC3 / 255, 0.1), Theme.isDark)
    border.width: drop.containsDrag ? 1.5 : (Theme.isDark ? 1 : 0.8)
    border.color: drop.containsDrag ? Theme.adaptive(Qt.rgba(0.6, 0.5, 0.4, 1), Theme.accent, Theme.isDark)
                                    : Theme.adaptive(Qt.rgba(0.89, 0.89, 0.89, 1), "#4E4E4E", Theme.isDark)
    objectName: "assignmentCard_" + category.name
    Accessible.role: Accessible.ListItem
    Accessible.name: category.name

    Row {
        id: row
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 40
        spacing: 14
        Rectangle {
            objectName: "assignmentSwatch"
            width: 18; height: 18; radius: 6
            anchors.verticalCenter: parent.verticalCenter
            color: card.category.swatchColor
            border.color: "white"
            border.width: 1.5
        }
        Column {
            width: parent.width - 32
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                text: card.category.name
                font.family: "Figtree"; font.pixelSize: 12; font.bold: true
                color: Theme.adaptive("black", "white", Theme.isDark)
            }
            Text {
                visible: card.category.showsDescription
                width: parent.width
                textFormat: Text.PlainText
                text: card.category.details
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                color: Theme.adaptive(Qt.rgba(0.35, 0.35, 0.35, 1), "#BFBFBF", Theme.isDark)
            }
        }
    }

    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["text/plain"]
        onDropped: drop => {
            card.organizer.dropColor(drop.source ? drop.source.dragText : drop.getDataAsString("text/plain"),
                                     card.category.id)
            drop.accept()
        }
    }
}
