import QtQuick
import QtQuick.Controls
import Ombrix.Components

// Saved conversations under TODAY, YESTERDAY, THIS WEEK and EARLIER: a click
// reopens one, the trash of a hovered row deletes it. Nothing can be clicked
// while an answer is being produced.
ChatSidePanel {
    id: panel
    property var chat: chatView
    objectName: "chatHistoryPanel"
    width: 280
    title: qsTr("History")
    headerItems: [
        AbstractButton {
            id: newChat
            enabled: !panel.chat.isProcessing
            focusPolicy: Qt.StrongFocus
            text: qsTr("New chat")
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("New chat")
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: panel.chat.resetConversation()
            contentItem: Row {
                spacing: 4
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "square.and.pencil"; size: 10; color: Theme.accentText }
                Text {
                    textFormat: Text.PlainText
                    text: newChat.text
                    font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.DemiBold
                    color: Theme.accentText
                }
            }
            PointingHandCursor { enabled: newChat.enabled }
            FocusRing { cornerRadius: 4 }
        }
    ]

    Column {
        visible: panel.chat.historyGroups.length === 0
        anchors.centerIn: parent
        spacing: 6
        SymbolImage { anchors.horizontalCenter: parent.horizontalCenter; name: "clock.arrow.circlepath"; size: 20; color: Theme.textMuted }
        Text {
            textFormat: Text.PlainText
            text: qsTr("No saved chats yet")
            font.family: "Figtree"; font.pixelSize: 12
            color: Theme.textMuted
        }
    }

    ScrollView {
        visible: panel.chat.historyGroups.length > 0
        anchors.fill: parent
        clip: true
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        Column {
            x: 8
            y: 8
            width: panel.width - 16
            spacing: 4
            bottomPadding: 8
            Repeater {
                model: panel.chat.historyGroups
                Column {
                    required property var modelData
                    width: parent.width
                    spacing: 4
                    Text {
                        leftPadding: 8
                        topPadding: 10
                        textFormat: Text.PlainText
                        text: modelData.title
                        font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.Bold
                        color: Theme.textMuted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }
                    Repeater {
                        model: modelData.rows
                        ChatHistoryRow {
                            required property var modelData
                            width: parent.width
                            row: modelData
                            isEnabled: !panel.chat.isProcessing
                            onSelected: panel.chat.openConversation(modelData.id)
                            onDeleted: panel.chat.deleteConversation(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
