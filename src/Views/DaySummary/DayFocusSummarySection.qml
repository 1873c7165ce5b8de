import QtQuick
import Ombrix.Components

// "Your focus": the edit button for the focus categories, a hint while none
// is chosen, the total focus card and the longest-focus card; the category
// editor floats over it while open.
Item {
    id: section
    property var model
    width: 322
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 12
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, editButton.implicitHeight)
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: qsTr("Your focus")
                font.family: "Instrument Serif"
                font.pixelSize: 22
                color: Theme.textPrimary
            }
            CategoryEditCircleButton {
                id: editButton
                objectName: "editFocusCategories"
                text: qsTr("Edit focus categories")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                diameter: 20
                onClicked: section.model.editFocusCategories()
            }
        }
        Text {
            visible: section.model ? section.model.isFocusSelectionEmpty : false
            textFormat: Text.PlainText
            text: qsTr("Edit categories to calculate focus.")
            font.family: "Figtree"
            font.pixelSize: 11
            color: Theme.textSecondary
        }
        Column {
            width: parent.width
            spacing: 8
            opacity: section.model && section.model.isFocusSelectionEmpty ? 0.45 : 1.0
            Item {
                width: parent.width
                height: totalColumn.implicitHeight + 24
                DaySummaryCardBackground { anchors.fill: parent }
                Column {
                    id: totalColumn
                    x: 16
                    y: 12
                    width: parent.width - 32
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Total focus time")
                        font.family: "Instrument Serif"
                        font.pixelSize: 16
                        color: Theme.textPrimary
                    }
                    Text {
                        objectName: "totalFocusTime"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        width: parent.width
                        textFormat: Text.PlainText
                        text: section.model ? section.model.totalFocusText : ""
                        font.family: "Instrument Serif"
                        font.pixelSize: 34
                        color: Theme.summaryValue
                        elide: Text.ElideRight
                    }
                }
            }
            LongestFocusCard {
                model: section.model
            }
        }
    }

    Loader {
        objectName: "focusCategoryEditor"
        x: -18
        y: 28
        z: 10
        active: section.model ? section.model.isEditingFocusCategories : false
        sourceComponent: DayCategorySelectionEditor {
            categories: section.model.selectableCategories
            selectedKey: "isFocus"
            helperText: qsTr("Pick the categories that count towards Focus")
            onToggled: id => section.model.toggleFocusCategoryById(id)
            onDone: section.model.doneEditingFocusCategories()
        }
    }
}
