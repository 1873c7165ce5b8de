import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Categories
import Ombrix.Onboarding

// The category set-up screen as a sheet over the main view: the details
// stage (names and descriptions, create and delete) and the colour stage
// (a palette on a dot canvas, eight swatches to drag onto the categories).
// Every rule is the organiser's; this lays out and binds.
Item {
    id: sheet
    objectName: "categoryOrganizer"
    property var organizer: null
    readonly property bool detailsStage: organizer && organizer.stage === "details"
    readonly property bool compact: organizer ? organizer.isCompact(width, height, detailsStage) : false
    readonly property real panelHeight: compact ? 303 : 370.5
    readonly property color ink: Theme.adaptive("black", "white", Theme.isDark)

    // (Its host hands the keyboard to it while it shows, and back once it
    // has gone.)
    Component.onCompleted: if (organizer) organizer.appeared()
    // Escape closes the sheet, as its Close button does.
    Keys.onEscapePressed: if (organizer) organizer.closePressed()
    Component.onDestruction: if (organizer) organizer.disappeared()

    // The dimmed window behind; it takes the clicks.
    Rectangle {
        anchors.fill: parent
        color: Theme.adaptive(Qt.rgba(0, 0, 0, 0.16), Theme.sheetOverlay, Theme.isDark)
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
    }

    Rectangle {
        id: card
        objectName: "categoryOrganizerCard"
        anchors.centerIn: parent
        width: Math.min(1180, sheet.width - 2 * (sheet.compact ? 16 : 40))
        height: Math.min(sheet.height - 48, content.implicitHeight + (sheet.compact ? 64 : 106))
        radius: 20
        color: Theme.adaptive("white", Qt.rgba(62 / 255, 64 / 255, 80 / 255, 1), Theme.isDark)
        border.width: Theme.isDark ? 1 : 0
        border.color: "#585858"
        clip: true
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Customize your categories")

        Column {
            id: content
            x: sheet.compact ? 28 : 62
            y: sheet.compact ? 32 : 58
            width: parent.width - 2 * x
            spacing: sheet.compact ? 16 : 24

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Customize your categories")
                font.family: "Instrument Serif"; font.pixelSize: 36
                color: sheet.ink
                opacity: sheet.detailsStage ? 1 : 0
            }

            Item {
                width: parent.width
                height: sheet.panelHeight + (sheet.detailsStage ? 50 : 30)

                // Details: instructions beside the card list.
                Row {
                    visible: sheet.detailsStage
                    width: parent.width
                    spacing: sheet.compact ? 24 : 56
                    Column {
                        id: instructions
                        width: sheet.compact ? 220 : 280
                        spacing: 20
                        Column {
                            width: parent.width
                            spacing: 6
                            Text { text: qsTr("Part 1 of 2"); font.family: "Figtree"; font.pixelSize: 14; font.bold: true
                                   color: Theme.adaptive(Qt.rgba(0.98, 0.43, 0, 1), "#FF9A64", Theme.isDark) }
                            Text { width: parent.width; wrapMode: Text.Wrap; text: qsTr("Edit title and description")
                                   font.family: "Instrument Serif"; font.pixelSize: 30; color: sheet.ink }
                        }
                        Repeater {
                            model: [
                                { icon: "doc.text", text: qsTr("Ombrix organizes your activities by the category titles and descriptions you provide.") },
                                { icon: "text.bubble", text: qsTr("Try to provide as much details in the descriptions as you can to help Ombrix understand your workflow and habits.") }
                            ]
                            Row {
                                required property var modelData
                                width: instructions.width
                                spacing: 12
                                SymbolImage { name: parent.modelData.icon; size: 28; color: sheet.ink }
                                Text { width: parent.width - 40; wrapMode: Text.Wrap; textFormat: Text.PlainText
                                       text: parent.modelData.text
                                       font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium; color: sheet.ink }
                            }
                        }
                        Text {
                            width: parent.width; wrapMode: Text.Wrap
                            text: qsTr("This step is optional. You can customize the categories or create new ones anytime while using Ombrix.")
                            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                            color: Theme.adaptive(Qt.rgba(0.48, 0.48, 0.48, 1), "#BDBDBD", Theme.isDark)
                        }
                    }
                    Column {
                        width: Math.min(parent.width - instructions.width - parent.spacing, sheet.compact ? 10000 : 708)
                        spacing: 24
                        ListPanel {
                            width: parent.width
                            height: sheet.panelHeight
                            ListView {
                                id: editorList
                                anchors.fill: parent
                                anchors.leftMargin: 10; anchors.rightMargin: 10
                                anchors.topMargin: 10; anchors.bottomMargin: 16
                                clip: true
                                spacing: 8
                                model: sheet.organizer ? sheet.organizer.categories : []
                                delegate: EditableCategoryCard {
                                    required property var modelData
                                    width: editorList.width
                                    category: modelData
                                    organizer: sheet.organizer
                                }
                                Text {
                                    visible: editorList.count === 0
                                    width: parent.width
                                    padding: 8
                                    text: qsTr("Add a category to get started.")
                                    font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.Medium
                                    color: Theme.adaptive(Qt.rgba(0.35, 0.35, 0.35, 1), "#BDBDBD", Theme.isDark)
                                }
                            }
                            Connections {
                                target: sheet.organizer
                                function onPendingScrollTargetChanged() {
                                    if (sheet.organizer.pendingScrollTarget.length === 0)
                                        return
                                    editorList.positionViewAtEnd()
                                    Qt.callLater(sheet.organizer.scrollHandled)
                                }
                            }
                        }
                        PressScaleButton {
                            text: qsTr("Create a new category")
                            enabled: sheet.organizer && sheet.organizer.canAddMoreCategories
                            opacity: enabled ? 1 : 0.45
                            onClicked: sheet.organizer.createNewCategory()
                            contentItem: Rectangle {
                                implicitWidth: addRow.implicitWidth + 28
                                implicitHeight: addRow.implicitHeight + 12
                                radius: height / 2
                                color: Theme.controlFill
                                border.color: Theme.controlBorder
                                Row {
                                    id: addRow
                                    anchors.centerIn: parent
                                    spacing: 8
                                    SymbolImage { name: "plus"; size: 10; color: Theme.controlText; anchors.verticalCenter: parent.verticalCenter }
                                    Text { text: qsTr("Create a new category"); font.family: "Figtree"; font.pixelSize: 14; color: Theme.controlText }
                                }
                            }
                        }
                    }
                }

                // Colours: the palette and swatches beside the categories.
                Row {
                    visible: !sheet.detailsStage
                    width: parent.width
                    spacing: sheet.compact ? 24 : 56
                    Column {
                        id: pickerPanel
                        width: sheet.compact ? 240 : 320
                        spacing: 24
                        Column {
                            spacing: 6
                            Text { text: qsTr("Part 2 of 2"); font.family: "Figtree"; font.pixelSize: 14; font.bold: true
                                   color: Theme.adaptive(Qt.rgba(0.98, 0.43, 0, 1), "#FF9A64", Theme.isDark) }
                            Text { text: qsTr("Edit colors"); font.family: "Instrument Serif"; font.pixelSize: 30; color: sheet.ink }
                        }
                        PalettePicker {
                            anchors.horizontalCenter: parent.horizontalCenter
                            organizer: sheet.organizer
                        }
                        Column {
                            width: parent.width
                            spacing: 12
                            Text {
                                width: parent.width; wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: sheet.organizer ? sheet.organizer.hintText : ""
                                font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.Medium
                                color: Theme.adaptive(Qt.rgba(0.3, 0.3, 0.3, 1), Theme.textSecondary, Theme.isDark)
                            }
                            Grid {
                                id: swatches
                                width: parent.width
                                columns: 4
                                columnSpacing: 8
                                rowSpacing: 8
                                Repeater {
                                    model: sheet.organizer ? sheet.organizer.spectrumColors : []
                                    ColorSwatch {
                                        required property string modelData
                                        required property int index
                                        objectName: "swatch_" + index
                                        width: (swatches.width - 24) / 4
                                        hex: modelData
                                        showHint: index === 0 && sheet.organizer.showFirstTimeHints
                                        onDragStarted: sheet.organizer.swatchDragStarted()
                                        onDragEnded: sheet.organizer.swatchDragEnded()
                                    }
                                }
                            }
                        }
                    }
                    Column {
                        width: Math.min(parent.width - pickerPanel.width - parent.spacing, sheet.compact ? 10000 : 708)
                        spacing: 16
                        ListPanel {
                            width: parent.width
                            height: sheet.panelHeight
                            ListView {
                                id: colorList
                                anchors.fill: parent
                                anchors.leftMargin: 16; anchors.rightMargin: 16
                                anchors.topMargin: 16; anchors.bottomMargin: 24
                                clip: true
                                spacing: 8
                                model: sheet.organizer ? sheet.organizer.categories : []
                                delegate: ColorAssignmentCard {
                                    required property var modelData
                                    width: colorList.width
                                    category: modelData
                                    organizer: sheet.organizer
                                }
                            }
                        }
                        Text {
                            width: parent.width; wrapMode: Text.Wrap
                            text: qsTr("This step is optional. You can change the colors anytime while using Ombrix.")
                            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                            color: Theme.adaptive(Qt.rgba(0.48, 0.48, 0.48, 1), "#BDBDBD", Theme.isDark)
                        }
                    }
                }
            }

            // The stage's buttons, trailing.
            Row {
                anchors.right: parent.right
                spacing: 16
                PressScaleButton {
                    visible: sheet.organizer && sheet.organizer.showsBackButton
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Back")
                    onClicked: sheet.organizer.backPressed()
                    contentItem: Rectangle {
                        implicitWidth: backLabel.implicitWidth + 48
                        implicitHeight: 44
                        radius: 22
                        color: Theme.adaptive("white", Qt.rgba(1, 1, 1, 0.08), Theme.isDark)
                        border.color: Theme.adaptive(Qt.rgba(0.89, 0.86, 0.85, 1), "#585858", Theme.isDark)
                        Text { id: backLabel; anchors.centerIn: parent; text: qsTr("Back"); font.family: "Figtree"
                               font.pixelSize: 16; font.weight: Font.Medium; color: sheet.ink }
                    }
                }
                SetupContinueButton {
                    objectName: "categoryOrganizerContinue"
                    title: sheet.organizer ? sheet.organizer.continueTitle : ""
                    isEnabled: sheet.organizer && sheet.organizer.canContinue
                    onActivated: sheet.organizer.continuePressed()
                }
            }
        }

        PressScaleButton {
            anchors.top: parent.top
            anchors.right: parent.right
            text: qsTr("Close")
            onClicked: if (sheet.organizer) sheet.organizer.closePressed()
            contentItem: Item {
                implicitWidth: 54; implicitHeight: 54
                SymbolImage { anchors.centerIn: parent; name: "xmark"; size: 14
                              color: Theme.adaptive("#606060", "#DDDDDD", Theme.isDark) }
            }
        }
    }

    component ListPanel: Rectangle {
        radius: 16
        color: Theme.adaptive(Qt.rgba(1, 1, 1, 0.2), Qt.rgba(0x7F / 255, 0x7A / 255, 0x94 / 255, 0.1), Theme.isDark)
        border.width: Theme.isDark ? 0.75 : 1
        border.color: Theme.adaptive(Qt.rgba(0.94, 0.91, 0.87, 1), "#4E4E4E", Theme.isDark)
    }
}
