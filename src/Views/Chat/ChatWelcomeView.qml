import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The empty chat's welcome card: what the chat does, and four questions that
// send at a click. It fades in, sharpens and grows from 98.5 % the first time
// it shows; its rows follow one after another, each rising 8 pt.
Item {
    id: root
    property var chat: chatView
    readonly property bool reduce: Motion.reduceMotion
    signal entering(bool play)
    implicitHeight: Math.max(420, card.height + 8) + 24
    height: implicitHeight

    onVisibleChanged: if (visible) enter()
    Component.onCompleted: if (visible) enter()
    // The entrance plays when the flag is down (a new chat); a card shown
    // again while it is up takes its final look at once.
    function enter() {
        const play = !chat.didAnimateWelcome
        chat.didAnimateWelcome = true
        card.opacity = play ? 0 : 1
        card.scale = play && !reduce ? 0.985 : 1
        if (play)
            cardEntrance.restart()
        entering(play)
    }
    ParallelAnimation {
        id: cardEntrance
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: root.reduce ? 10 : 420; easing.type: Easing.OutQuint }
        NumberAnimation { target: card; property: "scale"; to: 1; duration: root.reduce ? 10 : 420; easing.type: Easing.OutQuint }
    }

    Rectangle {
        id: card
        objectName: "chatWelcomeCard"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(760, root.width)
        height: content.height + 22 + 24
        radius: 24
        color: Theme.summaryCardFill
        border.color: Theme.summaryCardBorder
        border.width: 1
        opacity: 0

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
                        id: suggestion
                        required property var modelData
                        required property int index
                        width: parent.width
                        prompt: modelData
                        opacity: 0
                        property real rise: 8
                        transform: Translate { y: suggestion.rise }
                        SequentialAnimation {
                            id: rowEntrance
                            PauseAnimation { duration: root.reduce ? 0 : suggestion.index * 45 }
                            ParallelAnimation {
                                NumberAnimation { target: suggestion; property: "opacity"; to: 1; duration: root.reduce ? 10 : 340; easing.type: Easing.OutQuint }
                                NumberAnimation { target: suggestion; property: "rise"; to: 0; duration: root.reduce ? 10 : 340; easing.type: Easing.OutQuint }
                            }
                        }
                        Connections {
                            target: root
                            function onEntering(play) {
                                suggestion.opacity = play ? 0 : 1
                                suggestion.rise = play ? 8 : 0
                                if (play)
                                    rowEntrance.restart()
                            }
                        }
                        onClicked: root.chat.sendMessage(modelData.text)
                    }
                }
            }
        }
    }
}
