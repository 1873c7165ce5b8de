import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Ombrix.Components
import Ombrix.Review

// The full-window review of the selected day's cards: a card stack rated by
// drag, two-finger scroll, the arrow keys or the rating row, the day's
// summary once every card is rated, and a close button in every state.
Item {
    id: overlay
    objectName: "timelineReviewOverlay"
    property date selectedDate: new Date()
    // The review asks to be closed (close buttons, escape).
    signal dismissRequested()

    readonly property alias review: model
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("Timeline review")

    TimelineReviewOverlayModel {
        id: model
        selectedDate: overlay.selectedDate
        devicePixelRatio: Screen.devicePixelRatio
        onCloseRequested: overlay.dismissRequested()
        onCardsChanged: keys.forceActiveFocus()
    }
    // The item that takes the review's keys while it shows (its host hands
    // the keyboard to it, and back once the review has gone).
    readonly property Item keyHandler: keys
    Component.onCompleted: {
        model.appear()
        keys.forceActiveFocus()
    }
    Component.onDestruction: model.disappear()
    // Escape closes it from any of its controls too (a button Tab reached).
    Keys.onEscapePressed: event => { event.accepted = model.handleKey(event.key, event.text) }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0xFB / 255, 0xE9 / 255, 0xE0 / 255, 0.92)
    }
    // Nothing under the review takes the pointer.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onPressed: keys.forceActiveFocus()
        Accessible.ignored: true
    }

    // The review's keys: arrows rate, "z" goes back, space plays or pauses,
    // escape closes; the others pass on.
    Item {
        id: keys
        objectName: "reviewKeys"
        focus: true
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Rate cards")
        Accessible.description: qsTr("Left: distracted. Up: neutral. Right: focused. Z: back one card. Space: play or pause. Escape: close.")
        Keys.onPressed: event => { event.accepted = model.handleKey(event.key, event.text) }
    }

    BusyIndicator {
        anchors.centerIn: parent
        scale: 0.8
        running: visible
        visible: model.state === "loading"
    }

    // The review state.
    Item {
        id: reviewState
        anchors.fill: parent
        visible: model.state === "review"

        Item {
            id: cardArea
            y: 20
            width: parent.width
            height: Math.max(1, parent.height - 20 - 10 - bottomContent.height - 20)
            onWidthChanged: model.layoutCards(overlay.width, height)
            onHeightChanged: model.layoutCards(overlay.width, height)
            Component.onCompleted: model.layoutCards(overlay.width, height)

            Item {
                id: stack
                objectName: "reviewCardStack"
                width: 340 * model.cardScale
                height: 440 * model.cardScale
                anchors.centerIn: parent

                TimelineReviewCard {
                    objectName: "reviewNextCard"
                    anchors.centerIn: parent
                    scale: model.cardScale
                    visible: model.nextCard !== null
                    card: model.nextCard
                    review: model
                }
                Item {
                    id: topSlot
                    width: stack.width
                    height: stack.height
                    visible: model.topCard !== null
                    property real offsetX: 0
                    property real offsetY: 0
                    property real tilt: 0
                    property real fade: 1
                    transform: Translate { x: topSlot.offsetX; y: topSlot.offsetY }
                    rotation: tilt
                    opacity: fade
                    TimelineReviewCard {
                        objectName: "reviewTopCard"
                        anchors.centerIn: parent
                        scale: model.cardScale
                        card: model.topCard
                        review: model
                        overlayRating: model.overlayRating
                    }
                }
                // The top card follows the drag values: at once, flying out
                // (ease-in) or settling (a spring).
                ParallelAnimation {
                    id: exitMotion
                    NumberAnimation { id: exitX; target: topSlot; property: "offsetX"; easing.type: Easing.InQuad }
                    NumberAnimation { id: exitY; target: topSlot; property: "offsetY"; easing.type: Easing.InQuad }
                    NumberAnimation { id: exitTilt; target: topSlot; property: "tilt"; easing.type: Easing.InQuad }
                    NumberAnimation { id: exitFade; target: topSlot; property: "fade"; easing.type: Easing.InQuad }
                }
                ParallelAnimation {
                    id: springMotion
                    OmbrixSpring { id: springX; target: topSlot; property: "offsetX"; response: 0.35; dampingFraction: 0.85 }
                    OmbrixSpring { id: springY; target: topSlot; property: "offsetY"; response: 0.35; dampingFraction: 0.85 }
                    OmbrixSpring { id: springTilt; target: topSlot; property: "tilt"; response: 0.35; dampingFraction: 0.85 }
                    OmbrixSpring { id: springFade; target: topSlot; property: "fade"; response: 0.35; dampingFraction: 0.85 }
                }
                Connections {
                    target: model
                    function onDragStateChanged() {
                        exitMotion.stop()
                        springMotion.stop()
                        if (model.motion === "exit") {
                            for (const a of [exitX, exitY, exitTilt, exitFade])
                                a.duration = model.motionDuration
                            exitX.to = model.dragX; exitY.to = model.dragY
                            exitTilt.to = model.dragRotation; exitFade.to = model.cardOpacity
                            exitMotion.start()
                        } else if (model.motion === "spring") {
                            springX.to = model.dragX; springY.to = model.dragY
                            springTilt.to = model.dragRotation; springFade.to = model.cardOpacity
                            springMotion.start()
                        } else {
                            topSlot.offsetX = model.dragX; topSlot.offsetY = model.dragY
                            topSlot.tilt = model.dragRotation; topSlot.fade = model.cardOpacity
                        }
                    }
                }
                // A mouse drag of the top card (from 10 points on).
                DragHandler {
                    id: drag
                    target: null
                    dragThreshold: 10
                    enabled: model.topCard !== null
                    property point last: Qt.point(0, 0)
                    onActiveTranslationChanged: {
                        if (!active)
                            return
                        last = Qt.point(activeTranslation.x, activeTranslation.y)
                        model.dragChanged(activeTranslation.x, activeTranslation.y)
                    }
                    onActiveChanged: {
                        if (!active)
                            model.dragEnded(last.x, last.y, centroid.velocity.x, centroid.velocity.y)
                        else
                            last = Qt.point(0, 0)
                    }
                }
            }
        }

        Column {
            id: bottomContent
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height - 20 - height
            width: Math.max(1, parent.width - 40)
            spacing: 14
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("Drag each card or use the arrow keys to review your day.")
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 14
                color: "#98806D"
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 13
            }
            ReviewRatingRow {
                anchors.horizontalCenter: parent.horizontalCenter
                onUndoRequested: {
                    model.undo()
                    keys.forceActiveFocus()
                }
                onRatingSelected: rating => {
                    model.rate(rating)
                    keys.forceActiveFocus()
                }
            }
        }
    }

    // Every card is rated.
    Column {
        objectName: "reviewSummaryState"
        anchors.centerIn: parent
        width: Math.min(500, parent.width - 40)
        spacing: 30
        visible: model.state === "summary"
        Column {
            width: parent.width
            spacing: 12
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("All caught up!")
                font.family: "Instrument Serif"
                font.pixelSize: 40
                color: "#333333"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("You've reviewed all your activities so far.\nThe Timeline right panel will be updated with your rating.")
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 16
                color: "#333333"
                wrapMode: Text.Wrap
            }
        }
        ReviewSummaryBars {
            width: parent.width
            review: model
        }
        PressScaleButton {
            objectName: "reviewSummaryClose"
            anchors.horizontalCenter: parent.horizontalCenter
            pressScaleEnabled: false
            text: qsTr("Close")
            onClicked: model.dismiss("button")
            contentItem: Rectangle {
                implicitWidth: closeLabel.implicitWidth + 48
                implicitHeight: closeLabel.implicitHeight + 20
                radius: height / 2
                border.color: Qt.rgba(1, 0x89 / 255, 0x04 / 255, 0.5)
                border.width: 1.25
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#FFF9F1" }
                    GradientStop { position: 1; color: "#FDE8D1" }
                }
                Text {
                    id: closeLabel
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: qsTr("Close")
                    font.family: "Figtree"
                    font.weight: Font.DemiBold
                    font.pixelSize: 14
                    color: "#333333"
                }
            }
        }
    }

    // The day has no cards to rate.
    Column {
        objectName: "reviewEmptyState"
        anchors.centerIn: parent
        spacing: 12
        visible: model.state === "empty"
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: qsTr("Nothing to review yet")
            font.family: "Instrument Serif"
            font.pixelSize: 28
            color: "#333333"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: qsTr("Come back after a few timeline cards appear.")
            font.family: "Figtree"
            font.weight: Font.Medium
            font.pixelSize: 14
            color: "#707070"
        }
    }

    // Wheel events reach the review before anything under it.
    TimelineReviewWheelArea {
        anchors.fill: parent
        overlay: model
    }

    PressScaleButton {
        objectName: "reviewCloseButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 22
        anchors.topMargin: 16
        pressScaleEnabled: false
        text: qsTr("Close review")
        onClicked: model.dismiss("button")
        contentItem: Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: 14
            color: Qt.rgba(1, 1, 1, 0.7)
            border.color: "#DABCA4"
            border.width: 1
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                size: 12
                color: Qt.rgba(1, 0x6D / 255, 0, 0.8)
            }
        }
    }
}
