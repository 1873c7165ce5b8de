import QtQuick
import Ombrix.Components

// The floating card in which the categories of a section are picked: the
// chips wrap in rows within 306 points, a hint below, a done mark in the
// top-right corner. Clicks on its surface go nowhere else.
Item {
    id: editor
    property var categories: []
    // The key of a category entry that says it is selected ("isFocus",
    // "isDistraction"); the key with "Dashed" added says its border is dashed.
    property string selectedKey
    property string helperText
    signal toggled(string categoryId)
    signal done()

    width: 358
    implicitHeight: column.implicitHeight + 20

    // Soft drop shadow, 10 points down.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 10
        anchors.bottomMargin: -10
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    // Solid: the section's cards beneath must not show through the chips.
    Rectangle {
        objectName: "categorySelectionFill"
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(Theme.popoverFill.r, Theme.popoverFill.g, Theme.popoverFill.b, 1)
        border.width: 1
        border.color: Theme.popoverBorder
    }
    MouseArea {
        anchors.fill: parent
        Accessible.ignored: true
    }
    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 12
        Flow {
            id: chips
            objectName: "categoryChips"
            width: parent.width - 32
            spacing: 4
            Repeater {
                model: editor.categories
                delegate: CategoryPill {
                    required property var modelData
                    objectName: "categoryChip:" + modelData.name
                    name: modelData.name
                    dotColor: modelData.color
                    isSelected: modelData[editor.selectedKey] === true
                    dashedBorder: modelData[editor.selectedKey + "Dashed"] === true
                    maximumWidth: chips.width
                    onTapped: editor.toggled(modelData.id)
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.rightPanelDivider
        }
        Row {
            spacing: 6
            SymbolImage {
                name: "lightbulb"
                size: 11
                color: Theme.textSecondary
                opacity: 0.7
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: editor.helperText
                font.family: "Figtree"
                font.pixelSize: 11
                color: Theme.textSecondary
            }
        }
    }
    PressScaleButton {
        objectName: "categoryEditorDone"
        anchors.top: parent.top
        anchors.right: parent.right
        text: qsTr("Done")
        onClicked: editor.done()
        // Fits the card's top-right corner: only that corner is rounded.
        contentItem: Item {
            implicitWidth: 26
            implicitHeight: 26
            clip: true
            Rectangle {
                x: -8
                y: 0
                width: 34
                height: 34
                radius: 6
                color: Theme.chipFill
            }
            SymbolImage {
                anchors.centerIn: parent
                name: "checkmark"
                size: 11
                color: Theme.textPrimary
            }
        }
    }
}
