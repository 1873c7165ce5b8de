import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The empty chat's welcome card: what the chat does, and four questions that
// send at a click. The first time it shows it fades in, sharpens from a blur
// whose edges fade out and grows from 98.5 %; its rows follow one after
// another, each rising 8 pt. With reduce motion it neither grows nor blurs
// and every change takes 0.01 s.
//
// While its blur is above 0 the card shows as a blurred picture of itself,
// taken again for every frame (its rows move inside it) and blurred by the
// radius of that moment, in place of the sharp card: one card under a
// shrinking blur, never two pictures over each other. The entrance starts
// with the first blurred picture, however long that takes; it waits until a
// person can see the card, and a window hidden mid-way ends it at once.
Item {
    id: root
    property var chat: chatView
    readonly property bool reduce: Motion.reduceMotion
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
                                     && Window.window.visibility !== Window.Minimized
    // The card's blur radius, points: 6 before the entrance, 0 once entered.
    property real blurRadius: 0
    readonly property int heroDuration: reduce ? 10 : 420
    readonly property var heroCurve: [0.16, 1, 0.3, 1, 1, 1]
    implicitHeight: Math.max(420, frame.height + 8) + 24
    height: implicitHeight

    onOnScreenChanged: onScreen ? enter() : finish()
    Component.onCompleted: if (onScreen) enter()

    // The entrance plays when the flag is down (a new chat); a card shown
    // again while it is up takes its final look at once.
    function enter() {
        const play = !chat.didAnimateWelcome
        chat.didAnimateWelcome = true
        cardEntrance.stop()
        frame.opacity = play ? 0 : 1
        frame.scale = play && !reduce ? 0.985 : 1
        blurRadius = play && !reduce ? 6 : 0
        for (let i = 0; i < suggestions.count; ++i)
            suggestions.itemAt(i).prepare(play)
        // With a blur, the entrance starts once its first picture is there.
        if (play && blurRadius === 0)
            start()
        else if (play)
            pictureGuard.restart()
    }
    function start() {
        pictureGuard.stop()
        cardEntrance.restart()
        for (let i = 0; i < suggestions.count; ++i)
            suggestions.itemAt(i).start()
    }
    // The final look at once.
    function finish() {
        pictureGuard.stop()
        cardEntrance.stop()
        frame.opacity = 1
        frame.scale = 1
        blurRadius = 0
        for (let i = 0; i < suggestions.count; ++i)
            suggestions.itemAt(i).prepare(false)
    }
    // Only a scene graph that cannot draw the card into a picture at all
    // leaves it waiting this long: it then enters without its blur rather
    // than stay unseen.
    Timer {
        id: pictureGuard
        interval: 2000
        onTriggered: {
            root.blurRadius = 0
            root.start()
        }
    }
    ParallelAnimation {
        id: cardEntrance
        objectName: "welcomeEntrance"
        NumberAnimation { target: frame; property: "opacity"; to: 1; duration: root.heroDuration; easing.type: root.reduce ? Easing.OutQuad : Easing.BezierSpline; easing.bezierCurve: root.heroCurve }
        NumberAnimation { target: frame; property: "scale"; to: 1; duration: root.heroDuration; easing.type: root.reduce ? Easing.OutQuad : Easing.BezierSpline; easing.bezierCurve: root.heroCurve }
        NumberAnimation { target: root; property: "blurRadius"; to: 0; duration: root.heroDuration; easing.type: root.reduce ? Easing.OutQuad : Easing.BezierSpline; easing.bezierCurve: root.heroCurve }
    }

    Item {
        id: frame
        objectName: "chatWelcomeFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(760, root.width)
        height: card.height
        opacity: 0

        // The card's shadow, outside its rounded frame.
        SoftShadow {
            objectName: "chatWelcomeShadow"
            anchors.fill: parent
            anchors.margins: -margin
            color: Theme.summaryCardShadow
            cornerRadius: 24
            blur: 20
            offsetY: 10
        }

        Loader {
            id: blurLoader
            active: root.blurRadius > 0
            anchors.fill: parent
            anchors.margins: -18 // the blur reaches three radii past the card
            z: 1
            sourceComponent: BlurredSnapshot {
                objectName: "chatWelcomeBlur"
                source: card
                live: true
                deviation: root.blurRadius
                margin: 18
                pictureScale: 0.5
                onReadyChanged: if (ready && pictureGuard.running) root.start()
            }
        }

        // The sharp card, drawn once its blur is gone; its pictures are
        // taken of it meanwhile. While it grows or is translucent it is drawn
        // whole first and then scaled and faded, so that its rounded frame
        // shows no lines where its pieces meet.
        Item {
            width: card.width
            height: card.height
            opacity: root.blurRadius > 0 ? 0 : 1
            layer.enabled: root.blurRadius === 0 && (frame.scale !== 1 || frame.opacity < 1)
            layer.smooth: true
            Rectangle {
                id: card
                objectName: "chatWelcomeCard"
                width: frame.width
                height: content.height + 22 + 24
                radius: 24
                color: Theme.summaryCardFill
                border.color: Theme.summaryCardBorder
                border.width: 1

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
                            id: suggestions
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
                                function prepare(play) {
                                    rowEntrance.stop()
                                    opacity = play ? 0 : 1
                                    rise = play ? 8 : 0
                                }
                                function start() { rowEntrance.restart() }
                                SequentialAnimation {
                                    id: rowEntrance
                                    PauseAnimation { duration: root.reduce ? 0 : suggestion.index * 45 }
                                    ParallelAnimation {
                                        NumberAnimation { target: suggestion; property: "opacity"; to: 1; duration: root.reduce ? 10 : 340; easing.type: root.reduce ? Easing.OutQuad : Easing.BezierSpline; easing.bezierCurve: root.heroCurve }
                                        NumberAnimation { target: suggestion; property: "rise"; to: 0; duration: root.reduce ? 10 : 340; easing.type: root.reduce ? Easing.OutQuad : Easing.BezierSpline; easing.bezierCurve: root.heroCurve }
                                    }
                                }
                                onClicked: root.chat.sendMessage(modelData.text)
                            }
                        }
                    }
                }
            }
        }
    }
}
