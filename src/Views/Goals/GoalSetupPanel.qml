import QtQuick
import Ombrix.Components

// One goal of today's set-up (focus 396 wide, distraction 400.28): the
// coloured header, the goal's categories (each removed by a click, and the
// drop target for chips from the pool) beside the duration wheels, and the
// two reference figures. A drop hands its plain text on unchanged. From the
// keyboard Tab reaches each chip, and Space, Return, Delete or Backspace
// removes it; the keyboard goes on to the chip that takes its place, or to
// the hours wheel when none is left.
Item {
    id: panel
    // kind, title, minutes, chips, leading/trailing title, text, bar width.
    property var goal: ({})
    readonly property bool isFocus: goal.kind !== "distraction"
    readonly property color accent: isFocus ? Theme.sheetFocusHeader : Theme.sheetDistractionHeader
    readonly property color statTextColor: isFocus ? Theme.sheetFocusStatText : Theme.sheetDistractionStatText
    readonly property real statColumnWidth: (width - 50) / 2
    signal removeCategory(string categoryID)
    signal dropCategory(string text)
    signal minutesEdited(int minutes)

    // The chips are made anew when the goal changes: once they are, the
    // keyboard goes to the chip at `index`, or the last, or the hours wheel.
    function focusChipAt(index) {
        Qt.callLater(() => {
            if (chips.count > 0)
                KeyboardFocus.handOver(chips.itemAt(Math.min(index, chips.count - 1)))
            else
                picker.focusHours()
        })
    }

    // Once the goal's chips are made anew, the keyboard goes to the chip of
    // that category (one the keyboard just gave to this goal), or the first.
    function focusChipOf(categoryID) {
        Qt.callLater(() => {
            for (let i = 0; i < chips.count; ++i) {
                if (chips.itemAt(i).modelData.id === categoryID) {
                    KeyboardFocus.handOver(chips.itemAt(i))
                    return
                }
            }
            focusChipAt(0)
        })
    }

    width: isFocus ? 396 : 400.28
    height: 30 + band.height + 59

    Rectangle {
        id: clipFrame
        anchors.fill: parent
        radius: 6
        color: Theme.sheetPanelFill
        clip: true

        // Header, its top corners rounded with the panel's.
        Rectangle {
            width: parent.width
            height: 30
            radius: 6
            color: panel.accent
            Rectangle {
                y: 6
                width: parent.width
                height: parent.height - 6
                color: panel.accent
            }
            Row {
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: panel.isFocus ? "brain.head.profile.fill" : "bolt.fill"
                    size: 16
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: panel.goal.title || ""
                    font.family: "Figtree"
                    font.pixelSize: 14
                    color: "white"
                }
            }
        }

        // The categories beside the wheels.
        Item {
            id: band
            y: 30
            width: parent.width
            height: 21 + 187 + 23
            Row {
                x: 24
                y: 21
                spacing: 10
                Rectangle {
                    id: box
                    objectName: panel.goal.kind + "CategoryBox"
                    width: 140
                    height: 187
                    radius: 4
                    color: Theme.sheetInnerBoxFill
                    border.color: Theme.sheetInnerBoxBorder
                    border.width: 1
                    clip: true
                    Accessible.role: Accessible.List
                    Accessible.name: (panel.goal.title || "") + " " + qsTr("Categories")
                    Column {
                        x: 11
                        y: 11
                        width: parent.width - 22
                        spacing: 10
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Categories")
                            font.family: "Figtree"
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                        Column {
                            spacing: 6
                            width: parent.width
                            Repeater {
                                id: chips
                                model: panel.goal.chips || []
                                delegate: GoalCategoryChip {
                                    id: chip
                                    required property var modelData
                                    required property int index
                                    objectName: panel.goal.kind + "Chip_" + modelData.name
                                    width: Math.min(implicitWidth, 118)
                                    title: modelData.name
                                    color: modelData.color
                                    status: panel.goal.kind
                                    showsRemove: true
                                    Accessible.role: Accessible.Button
                                    Accessible.name: qsTr("Remove %1").arg(modelData.name)
                                    Accessible.onPressAction: chip.remove()
                                    activeFocusOnTab: true
                                    Keys.onDeletePressed: chip.remove()
                                    Keys.onPressed: event => {
                                        if (event.key === Qt.Key_Backspace) {
                                            event.accepted = true
                                            chip.remove()
                                        }
                                    }
                                    FocusRing {
                                        shown: chip.activeFocus
                                        cornerRadius: 6
                                    }
                                    // The chip goes with the change: where the keyboard goes
                                    // next is asked for before it.
                                    function remove() {
                                        if (chip.activeFocus)
                                            panel.focusChipAt(chip.index)
                                        panel.removeCategory(modelData.id)
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: panel.removeCategory(modelData.id)
                                    }
                                }
                            }
                        }
                    }
                    DropArea {
                        objectName: panel.goal.kind + "DropArea"
                        anchors.fill: parent
                        keys: ["text/plain"]
                        onDropped: drop => {
                            // An internal drag's drop event carries its source, not its data.
                            const text = drop.source && drop.source.dragText !== undefined
                                ? drop.source.dragText : drop.getDataAsString("text/plain")
                            panel.dropCategory(text)
                            drop.accept()
                        }
                    }
                }
                GoalDurationPicker {
                    id: picker
                    objectName: panel.goal.kind + "Picker"
                    minutes: panel.goal.minutes || 0
                    goalTitle: panel.goal.title || ""
                    onMinutesEdited: minutes => panel.minutesEdited(minutes)
                }
            }
        }

        // The reference figures.
        Item {
            y: 30 + band.height
            width: parent.width
            height: 59
            Rectangle {
                anchors.fill: parent
                color: Theme.sheetFooterFill
            }
            InnerGlow {
                anchors.fill: parent
                color: Theme.summaryCardInnerGlow
                radius: 3
            }
            Row {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 18
                Repeater {
                    model: [
                        { title: panel.goal.leadingTitle, text: panel.goal.leadingText, bar: panel.goal.leadingBarWidth },
                        { title: panel.goal.trailingTitle, text: panel.goal.trailingText, bar: panel.goal.trailingBarWidth }
                    ]
                    delegate: Column {
                        width: panel.statColumnWidth
                        spacing: 5
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: modelData.title || ""
                            font.family: "Figtree"
                            font.pixelSize: 12
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                        }
                        Row {
                            spacing: 5
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: modelData.bar || 0
                                visible: width > 0
                                height: 6
                                radius: 3
                                color: panel.accent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: modelData.text || ""
                                font.family: "Figtree"
                                font.pixelSize: 12
                                color: panel.statTextColor
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.color: Theme.sheetPanelBorder
        border.width: 1
    }
}
