import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The chat column: the header's buttons, the transcript with its jump pill,
// a divider and the composer card.
Item {
    id: root
    property var chat: chatView

    Row {
        id: header
        objectName: "chatHeader"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 8
        height: 30
        spacing: 8
        AbstractButton {
            id: newChat
            visible: root.chat.hasMessages
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.StrongFocus
            text: qsTr("New chat")
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.description: qsTr("Start a new chat (this one is saved in history)")
            Accessible.onPressAction: clicked()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Start a new chat (this one is saved in history)")
            onClicked: root.chat.resetConversation()
            contentItem: Text {
                textFormat: Text.PlainText
                text: newChat.text
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
                color: Theme.accentText
            }
            leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
            background: Rectangle {
                radius: 8
                color: Theme.chatSoftAccentFill
                border.color: Theme.chatSoftAccentBorder
                border.width: 1
            }
            PointingHandCursor {}
            FocusRing { cornerRadius: 8 }
        }
        ChatIconButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "clock.arrow.circlepath"
            symbolColor: root.chat.showHistoryPanel ? Theme.accentText : Theme.textMuted
            helpText: qsTr("Toggle chat history")
            onClicked: root.chat.toggleHistoryPanel()
        }
        ChatIconButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.chat.showDebugPanel ? "ladybug.fill" : "ladybug"
            symbolColor: root.chat.showDebugPanel ? Theme.accentText : Theme.textMuted
            helpText: qsTr("Toggle debug panel")
            onClicked: root.chat.toggleDebugPanel()
        }
        ChatIconButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: root.chat.showMemoryPanel ? "brain.head.profile.fill" : "brain.head.profile"
            symbolColor: root.chat.showMemoryPanel ? Theme.accentText : Theme.textMuted
            helpText: qsTr("Toggle memory panel")
            onClicked: root.chat.toggleMemoryPanel()
        }
    }

    ChatTranscript {
        id: transcript
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: divider.top
        chat: root.chat
    }

    Rectangle {
        id: divider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: input.top
        height: 1
        color: Theme.dailyGridBorder
    }

    function takeInputFocus() { input.takeFocus() }
    readonly property Item questionField: input.questionField

    ChatInputArea {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        chat: root.chat
    }
}
