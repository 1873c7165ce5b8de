import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The assistant's memory: read, edit (at most 10,000 characters), save,
// reload or clear.
ChatSidePanel {
    id: panel
    property var chat: chatView
    objectName: "chatMemoryPanel"
    width: 360
    title: qsTr("Memory")
    headerItems: [
        Text {
            textFormat: Text.PlainText
            text: panel.chat.memoryCounterText
            font.family: "Figtree"; font.pixelSize: 11
            color: Theme.textMuted
        }
    ]

    Column {
        x: 12; y: 12
        width: panel.width - 24
        height: parent.height - 24
        spacing: 8
        Text {
            id: note
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: qsTr("Auto-updated from assistant replies. You can edit this manually.")
            font.family: "Figtree"; font.pixelSize: 11
            color: Theme.textMuted
        }
        Rectangle {
            width: parent.width
            height: parent.height - note.height - updated.height - buttons.height - 3 * 8
            radius: 8
            color: Theme.inputFill
            border.color: Theme.inputBorder
            border.width: 1
            clip: true
            ScrollView {
                anchors.fill: parent
                anchors.margins: 1
                TextArea {
                    objectName: "memoryEditor"
                    wrapMode: TextArea.Wrap
                    padding: 8
                    font.family: "Figtree"; font.pixelSize: 12
                    color: Theme.textPrimary
                    background: null
                    text: panel.chat.memoryDraft
                    onTextChanged: if (text !== panel.chat.memoryDraft) panel.chat.memoryDraft = text
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Memory")
                }
            }
        }
        Text {
            id: updated
            width: parent.width
            textFormat: Text.PlainText
            text: qsTr("Last updated: ") + panel.chat.memoryUpdatedLabel
            font.family: "Figtree"; font.pixelSize: 10
            color: Theme.textMuted
        }
        Item {
            id: buttons
            width: parent.width
            height: save.implicitHeight
            Row {
                spacing: 8
                ChatTextButton {
                    id: save
                    bordered: false
                    fontSize: 11
                    text: qsTr("Save")
                    enabled: panel.chat.isMemoryDirty
                    textColor: enabled ? Theme.accentText : Theme.textMuted
                    onClicked: panel.chat.saveMemoryDraft()
                }
                ChatTextButton {
                    bordered: false
                    fontSize: 11
                    text: qsTr("Reload")
                    enabled: panel.chat.isMemoryDirty
                    textColor: enabled ? Theme.textSecondary : Theme.textMuted
                    onClicked: panel.chat.reloadMemoryDraft()
                }
            }
            ChatTextButton {
                anchors.right: parent.right
                bordered: false
                fontSize: 11
                text: qsTr("Clear")
                enabled: panel.chat.canClearMemory
                textColor: enabled ? "#C85A4B" : Theme.textMuted
                onClicked: panel.chat.clearMemoryDraft()
            }
        }
    }
}
