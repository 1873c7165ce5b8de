import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// One category of the details stage: its name and description, or, while
// `isEditing`, the name field, the description editor and the save mark.
// `category` is a map of the organiser's list; the drafts are the
// organiser's. The card only reports: start editing, save, delete.
Rectangle {
    id: card
    property var category: ({ id: "", name: "", details: "", descriptionLine: "", isSystem: false, swatchColor: "#E5E7EB", showsDescription: false })
    property var organizer: null
    readonly property bool isEditing: organizer !== null && category.id.length > 0
                                      && organizer.editingCategoryId === category.id

    width: parent ? parent.width : 300
    height: isEditing ? editColumn.implicitHeight + 32 : displayRow.implicitHeight + 24
    radius: isEditing ? 8 : 4
    color: isEditing ? Theme.adaptive("white", "#3A3A4C", Theme.isDark)
                     : Theme.adaptive("white", Qt.rgba(0xC3 / 255, 0xC3 / 255, 0xC3 / 255, 0.1), Theme.isDark)
    border.width: 0.5
    border.color: Theme.adaptive(Qt.rgba(0.89, 0.86, 0.85, 1), "#4E4E4E", Theme.isDark)
    readonly property color textColor: Theme.adaptive("black", "white", Theme.isDark)

    onIsEditingChanged: if (isEditing) nameField.forceActiveFocus()

    Row {
        id: displayRow
        visible: !card.isEditing
        x: 20; y: 12
        width: parent.width - 40
        spacing: 12
        Column {
            width: parent.width - (card.category.isSystem ? 0 : 52) - 12
            spacing: 4
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.category.name
                font.family: "Figtree"; font.pixelSize: 12; font.bold: true
                color: card.textColor
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: card.category.descriptionLine
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                color: Theme.adaptive(Qt.rgba(0.35, 0.35, 0.35, 1), "#BFBFBF", Theme.isDark)
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Row {
            visible: !card.category.isSystem
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            // Named with the category they act on: a screen reader reads
            // the button alone, not the card's name beside it.
            PressScaleButton {
                text: qsTr("Edit category %1").arg(card.category.name)
                onClicked: card.organizer.startEditing(card.category.id)
                contentItem: SymbolImage { name: "pencil"; size: 20; color: card.textColor }
            }
            PressScaleButton {
                text: qsTr("Delete category %1").arg(card.category.name)
                onClicked: card.organizer.deleteCategory(card.category.id)
                contentItem: SymbolImage { name: "trash"; size: 20; color: card.textColor }
            }
        }
    }
    MouseArea {
        anchors.fill: displayRow
        visible: !card.isEditing && !card.category.isSystem
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: card.organizer.startEditing(card.category.id)
    }

    Column {
        id: editColumn
        visible: card.isEditing
        x: 16; y: 16
        width: parent.width - 32
        spacing: 8
        Row {
            width: parent.width
            spacing: 8
            C.TextField {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: nameField
                width: parent.width - 28
                text: card.isEditing ? card.organizer.draftName : card.category.name
                onTextChanged: if (card.isEditing) card.organizer.draftName = text
                font.family: "Figtree"; font.pixelSize: 14; font.bold: true
                color: card.textColor
                placeholderText: qsTr("Category name")
                background: null
                leftPadding: 0
                onAccepted: detailsEditor.forceActiveFocus()
                Accessible.name: qsTr("Category name")
            }
            PressScaleButton {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Save category edits")
                onClicked: {
                    card.forceActiveFocus()
                    card.organizer.saveEdits(card.category.id)
                }
                contentItem: SymbolImage { name: "checkmark"; size: 20; color: card.textColor }
            }
        }
        Rectangle {
            width: parent.width
            height: Math.max(55, detailsEditor.implicitHeight)
            radius: 6
            color: Theme.adaptive("white", Qt.rgba(1, 1, 1, 0.08), Theme.isDark)
            border.width: 0.5
            border.color: Theme.adaptive(Qt.rgba(0.89, 0.86, 0.85, 1), "#4E4E4E", Theme.isDark)
            Text {
                visible: card.organizer ? card.organizer.showsDetailsPlaceholder : true
                x: 12; y: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                text: qsTr("Professional, school, or career-focused tasks (coding, design, meetings).")
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                color: Theme.adaptive(Qt.rgba(0, 0, 0, 0.35), Qt.rgba(1, 1, 1, 0.35), Theme.isDark)
            }
            C.TextArea {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: detailsEditor
                anchors.fill: parent
                text: card.isEditing ? card.organizer.draftDetails : card.category.details
                onTextChanged: if (card.isEditing) card.organizer.draftDetails = text
                wrapMode: TextEdit.Wrap
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                color: card.textColor
                background: null
                leftPadding: 10; rightPadding: 10; topPadding: 10; bottomPadding: 12
                Accessible.name: qsTr("Category description")
            }
        }
    }
}
