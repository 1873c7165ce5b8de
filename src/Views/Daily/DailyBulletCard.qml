import QtQuick
import QtQuick.Controls
import Ombrix.Components

// One stand-up card: its title and its bullets, each an editable row with a
// drag handle. Return adds a row after the current one, Backspace in a blank
// row removes it; dragging a handle over another row moves it there at once.
// The tasks card also holds the blockers. Every change goes to the model.
Rectangle {
    id: card
    property var model
    property string section: "highlights"
    property string title
    property var items: []
    property bool showsBlockers: false
    property string focusId: ""
    function focusRow(id) {
        focusId = ""
        focusId = id
    }
    implicitHeight: body.implicitHeight + 32
    radius: 8
    color: Theme.summaryCardFill
    border.color: Theme.standupCardBorder
    border.width: 1

    Column {
        id: body
        x: 16
        y: 16
        width: card.width - 32
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.title
            font.family: "Instrument Serif"
            font.pixelSize: 22
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            model: card.items
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: body.width
                height: Math.max(field.implicitHeight, 24)
                DropArea {
                    anchors.fill: parent
                    keys: [card.section]
                    onEntered: drag => card.model.moveBullet(card.section, drag.source.itemId, row.modelData.id)
                }
                Rectangle {
                    id: handle
                    property string itemId: row.modelData.id
                    width: 14
                    height: row.height
                    color: "transparent"
                    Drag.active: dragHandler.active
                    Drag.keys: [card.section]
                    Drag.source: handle
                    Drag.hotSpot.y: height / 2
                    Accessible.role: Accessible.Button
                    Accessible.name: "Move bullet"
                    // Beside the first line of a wrapped bullet.
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 1
                        textFormat: Text.PlainText
                        text: "•"
                        font.pixelSize: 16
                        color: Theme.textSecondary
                    }
                    DragHandler {
                        id: dragHandler
                        xAxis.enabled: false
                        onActiveChanged: if (!active) { handle.x = 0; handle.y = 0 }
                    }
                }
                // A long bullet wraps onto more lines: a one-line field would
                // show it scrolled, its first words cut off.
                TextArea {
                    id: field
                    objectName: "bullet_" + card.section + "_" + row.index
                    x: 20
                    width: row.width - 20
                    text: row.modelData.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font.family: "Figtree"
                    font.pixelSize: 14
                    color: Theme.textPrimary
                    background: null
                    padding: 2
                    placeholderText: ""
                    Accessible.name: card.title + " " + (row.index + 1)
                    // The rows are made anew by an insertion or removal; the
                    // row named afterwards takes the focus.
                    readonly property bool wantsFocus: card.focusId === row.modelData.id
                    onWantsFocusChanged: if (wantsFocus) forceActiveFocus()
                    Component.onCompleted: if (wantsFocus) forceActiveFocus()
                    // Only what the person types goes to the model.
                    onTextChanged: if (activeFocus) card.model.setBulletText(card.section, row.modelData.id, text)
                    Keys.onReturnPressed: card.focusRow(card.model.insertBulletAfter(card.section, row.modelData.id))
                    Keys.onEnterPressed: card.focusRow(card.model.insertBulletAfter(card.section, row.modelData.id))
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Backspace && text.length === 0) {
                            card.focusRow(card.model.removeBlankBullet(card.section, row.modelData.id))
                            event.accepted = true
                        }
                    }
                }
            }
        }
        // Blockers (tasks card only).
        Rectangle {
            visible: card.showsBlockers
            width: parent.width
            height: visible ? blockers.implicitHeight + 40 : 0
            radius: 6
            color: Theme.standupBlockersFill
            border.color: Theme.standupBlockersBorder
            border.width: 1
            Text {
                id: blockersTitle
                x: 10
                y: 8
                textFormat: Text.PlainText
                text: card.model ? card.model.blockersTitle : ""
                font.family: "Figtree"
                font.weight: Font.DemiBold
                font.pixelSize: 13
                color: Theme.textPrimary
            }
            TextArea {
                id: blockers
                objectName: "blockersBody"
                anchors.top: blockersTitle.bottom
                x: 6
                width: parent.width - 12
                text: card.model ? card.model.blockersBody : ""
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textPrimary
                background: null
                Accessible.name: "Blockers"
                onTextChanged: if (card.model && activeFocus) card.model.setBlockersBody(text)
            }
        }
    }
}
