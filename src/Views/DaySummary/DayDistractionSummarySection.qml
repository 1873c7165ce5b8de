import QtQuick
import Ombrix.Components

// "Distractions so far": the edit button for the distraction categories, a
// hint while none is chosen, and the card comparing captured with distracted
// time, whose disc's area is the distracted share.
Item {
    id: section
    property var model
    width: 322
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 16
        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, editButton.implicitHeight)
            Text {
                id: title
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: qsTr("Distractions so far")
                font.family: "Instrument Serif"
                font.pixelSize: 22
                color: Theme.textPrimary
            }
            CategoryEditCircleButton {
                id: editButton
                objectName: "editDistractionCategories"
                text: qsTr("Edit distraction categories")
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                diameter: 20
                onClicked: section.model.editDistractionCategories()
            }
        }
        Text {
            visible: section.model ? section.model.isDistractionSelectionEmpty : false
            textFormat: Text.PlainText
            text: qsTr("Edit categories to calculate distractions.")
            font.family: "Figtree"
            font.pixelSize: 11
            color: Theme.textSecondary
        }
        Item {
            width: parent.width
            height: 136
            opacity: section.model && section.model.isDistractionSelectionEmpty ? 0.45 : 1.0
            Row {
                width: 293
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 27
                Item {
                    objectName: "distractionDisc"
                    width: 136
                    height: 136
                    Rectangle {
                        anchors.fill: parent
                        radius: 68
                        color: Theme.targetsTrackFill
                        border.width: 1
                        border.color: Theme.targetsTrackBorder
                    }
                    Rectangle {
                        objectName: "distractedShare"
                        readonly property var disc: section.model ? section.model.distractionDisc : ({})
                        visible: disc.visible === true
                        x: disc.x || 0
                        y: disc.y || 0
                        width: disc.diameter || 0
                        height: width
                        radius: width / 2
                        gradient: Gradient {
                            GradientStop { position: 0.0; color: "#FFE3DE" }
                            GradientStop { position: 0.78306; color: "#FF694B" }
                            GradientStop { position: 1.0; color: "#FF694B" }
                        }
                    }
                }
                Column {
                    width: 130
                    spacing: 24
                    anchors.verticalCenter: parent.verticalCenter
                    Repeater {
                        model: [
                            { title: qsTr("Total time captured"), value: section.model ? section.model.totalCapturedText : "",
                              tone: Theme.textMuted, name: "totalCaptured" },
                            { title: qsTr("Total time distracted"), value: section.model ? section.model.totalDistractedText : "",
                              tone: "#FF694B", name: "totalDistracted" }
                        ]
                        delegate: Column {
                            required property var modelData
                            width: 130
                            spacing: 2
                            Text {
                                width: parent.width
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: modelData.title
                                font.family: "Instrument Serif"
                                font.pixelSize: 14
                                color: modelData.tone
                            }
                            Text {
                                objectName: modelData.name
                                Accessible.role: Accessible.StaticText
                                Accessible.name: modelData.title + " " + text
                                width: parent.width
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: modelData.value
                                font.family: "Instrument Serif"
                                font.pixelSize: 20
                                color: modelData.tone
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        objectName: "distractionCategoryEditor"
        x: -18
        y: 28
        z: 10
        active: section.model ? section.model.isEditingDistractionCategories : false
        sourceComponent: DayCategorySelectionEditor {
            categories: section.model.selectableCategories
            selectedKey: "isDistraction"
            helperText: qsTr("Pick the categories that count towards Distractions")
            onToggled: id => section.model.toggleDistractionCategoryById(id)
            onDone: section.model.doneEditingDistractionCategories()
        }
    }
}
