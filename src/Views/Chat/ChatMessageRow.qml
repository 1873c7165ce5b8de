import QtQuick
import QtQuick.Controls
import Ombrix.Components

// One transcript row: a question (plain text, right-aligned on the accent),
// an answer (Markdown and charts in a card, with its footer once finished),
// or a tool call. Questions and answers leave at least 60 pt on their far side.
Item {
    id: root
    property var message: ({})
    property var chat: chatView
    readonly property bool isUser: message.role === "user"
    readonly property bool isAssistant: message.role === "assistant"
    implicitHeight: content.height

    Column {
        id: content
        width: root.width
        spacing: 6

        // A question.
        Item {
            visible: root.isUser
            width: parent.width
            height: visible ? userBubble.height : 0
            Rectangle {
                id: userBubble
                anchors.right: parent.right
                width: Math.min(userText.implicitWidth, root.width - 60 - 28) + 28
                height: userText.height + 20
                radius: 16
                color: Theme.accent
                TextEdit {
                    id: userText
                    x: 14; y: 10
                    width: Math.min(implicitWidth, root.width - 60 - 28)
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: root.isUser ? root.message.content : ""
                    font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.Medium
                    color: "white"
                    selectionColor: Qt.rgba(1, 1, 1, 0.35)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
            }
        }

        // An answer.
        Rectangle {
            id: answerBubble
            visible: root.isAssistant
            width: root.width - 60
            height: visible ? answer.height + 20 : 0
            radius: 16
            color: Theme.summaryCardFill
            border.color: Theme.summaryCardBorder
            border.width: 1
            Loader {
                id: answer
                x: 14; y: 10
                width: answerBubble.width - 28
                active: root.isAssistant
                sourceComponent: ChatAnswerView {
                    width: answer.width
                    text: root.message.content
                    omittedCharacters: root.message.omittedCharacters || 0
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: contextMenu.popup()
            }
            Menu {
                id: contextMenu
                MenuItem {
                    text: qsTr("Copy")
                    onTriggered: root.chat.copyAnswerText(root.message.id)
                }
            }
        }

        // A tool call, at its natural width.
        Loader {
            active: root.message.role === "toolCall"
            visible: active
            sourceComponent: ToolCallBubble {
                look: root.message.toolLook || ({})
                maximumWidth: root.width - 60
            }
        }

        // The answer's footer: copy, the thumbs and a short thanks.
        Row {
            id: footer
            objectName: "answerFooter"
            visible: !!root.message.showsFooter
            x: 10
            spacing: 8
            topPadding: 2
            bottomPadding: 2
            ChatRoundIconButton {
                symbol: "doc.on.doc"
                accessibleName: qsTr("Copy answer")
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.chat.copyAnswer(root.message.id)
            }
            Repeater {
                model: ["up", "down"]
                ChatRoundIconButton {
                    required property string modelData
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "hand.thumbsup"
                    symbolRotation: modelData === "down" ? 180 : 0
                    selected: root.message.selectedDirection === modelData
                    accessibleName: modelData === "up" ? qsTr("Thumbs up") : qsTr("Thumbs down")
                    onClicked: root.chat.rate(root.message.id, modelData)
                }
            }
            Text {
                id: thanks
                anchors.verticalCenter: parent.verticalCenter
                visible: opacity > 0
                opacity: root.message.showsThanks ? 1 : 0
                x: root.message.showsThanks || Motion.reduceMotion ? 0 : -8
                Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 10 : 180; easing.type: Easing.OutCubic } }
                textFormat: Text.PlainText
                text: qsTr("Thanks")
                font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
        }
    }
}
