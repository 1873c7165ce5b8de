import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The empty chat's welcome card: what the chat does, and four questions that
// send at a click. It fades in, sharpens and grows from 98.5 % the first time
// it shows; its rows follow one after another, each rising 8 pt.
Item {
    id: root
    property var chat
    readonly property bool entered: chat.didAnimateWelcome
    readonly property bool reduce: Motion.reduceMotion
    implicitHeight: Math.max(420, card.height + 8) + 24
    height: implicitHeight

    onVisibleChanged: if (visible) enter()
    Component.onCompleted: if (visible) enter()
    function enter() {
        if (!chat.didAnimateWelcome)
            chat.didAnimateWelcome = true
    }

    Rectangle {
        id: card
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(760, root.width)
        height: content.height + 22 + 24
        radius: 24
        color: Theme.summaryCardFill
        border.color: Theme.summaryCardBorder
        border.width: 1
        opacity: root.entered ? 1 : 0
        scale: root.reduce || root.entered ? 1 : 0.985
        Behavior on opacity { NumberAnimation { duration: root.reduce ? 10 : 420; easing.type: Easing.OutQuint } }
        Behavior on scale { NumberAnimation { duration: root.reduce ? 10 : 420; easing.type: Easing.OutQuint } }

        Column {
            id: content
            x: 24; y: 22
            width: card.width - 48
            spacing: 16

            Row {
                width: parent.width
                spacing: 12
                Rectangle {
                    id: badge
                    width: 42; height: 42; radius: 21
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.controlFill
                    border.color: Theme.controlBorder
                    border.width: 0.75
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "bubble.left.and.bubble.right.fill"
                        size: 18
                        color: Theme.accentText
                    }
                }
                Column {
                    width: parent.width - badge.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: qsTr("Ask about your Ombrix data")
                        font.family: "Instrument Serif"; font.pixelSize: 30
                        color: Theme.textPrimary
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: qsTr("Ask questions, analyze your timeline, and generate charts/graphs.")
                        font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: qsTr("I remember your response preferences, so feel free to teach me your style.")
                        font.family: "Figtree"; font.pixelSize: 12
                        color: Theme.textMuted
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 10
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Try one of these")
                    font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Bold
                    color: Theme.textSecondary
                }
                Repeater {
                    model: root.chat.welcomePrompts
                    WelcomeSuggestionRow {
                        required property var modelData
                        required property int index
                        width: parent.width
                        prompt: modelData
                        opacity: root.entered ? 1 : 0
                        transform: Translate { y: root.entered ? 0 : 8; Behavior on y { SequentialAnimation {
                            PauseAnimation { duration: root.reduce ? 0 : index * 45 }
                            NumberAnimation { duration: root.reduce ? 10 : 340; easing.type: Easing.OutQuint } } } }
                        Behavior on opacity { SequentialAnimation {
                            PauseAnimation { duration: root.reduce ? 0 : index * 45 }
                            NumberAnimation { duration: root.reduce ? 10 : 340; easing.type: Easing.OutQuint } } }
                        onClicked: root.chat.sendMessage(modelData.text)
                    }
                }
            }
        }
    }
}
