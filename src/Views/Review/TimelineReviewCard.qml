import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Review

// One review card, 340 x 440: the recording with its playback bar and speed
// chip, the title, the category and time pills, the summary and the
// position in the review; the rating's wash over it while one is shown.
// Only the current card is there for a screen reader and the keyboard: the
// card under it lies hidden behind it.
Item {
    id: cardView
    property var card: null
    property var review: null
    property string overlayRating: ""
    readonly property bool active: card !== null && card.isActive
    width: 340
    height: 440

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -margin
        color: Qt.rgba(0, 0, 0, 0.18)
        cornerRadius: 8
        blur: 14
        offsetY: 8
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "white"
    }

    Item {
        id: content
        anchors.fill: parent
        clip: true

        Item {
            id: mediaBlock
            width: parent.width
            height: 220
            TimelineReviewCardMedia {
                objectName: "reviewCardMedia"
                anchors.fill: parent
                card: cardView.card
                takesInput: cardView.active
            }
            TimelineReviewScrubber {
                objectName: "reviewScrubber"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 28
                playbackState: cardView.card ? cardView.card.activeTimeline : null
                startTime: cardView.card ? cardView.card.startTime : new Date()
                endTime: cardView.card ? cardView.card.endTime : new Date()
                lineHeight: 4
                interactive: cardView.active
                onScrubStarted: cardView.card.beginScrub()
                onScrubChanged: progress => cardView.card.updateScrub(progress)
                onScrubEnded: cardView.card.endScrub()
            }
            HoverHandler { id: mediaHover }
            PressScaleButton {
                objectName: "reviewSpeedChip"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 10
                z: 2
                visible: mediaHover.hovered && cardView.active
                pressScaleEnabled: false
                text: cardView.card && cardView.card.activeTimeline ? cardView.card.activeTimeline.speedLabel : ""
                onClicked: cardView.card.cycleSpeed()
                contentItem: Rectangle {
                    implicitWidth: speedText.implicitWidth + 20
                    implicitHeight: speedText.implicitHeight + 12
                    radius: 4
                    color: Qt.rgba(0, 0, 0, 0.8)
                    Text {
                        id: speedText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: parent.parent.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
        }

        Column {
            x: 20
            y: 220 + 18
            width: parent.width - 40
            height: parent.height - 220 - 36
            spacing: 12

            Text {
                id: title
                objectName: "reviewCardTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: cardView.card ? cardView.card.title : ""
                font.family: "Instrument Serif"
                font.pixelSize: 24
                color: "black"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Accessible.ignored: !cardView.active
            }
            Item {
                id: pills
                width: parent.width
                height: Math.max(categoryPill.height, timePill.height)
                Rectangle {
                    id: categoryPill
                    readonly property color tint: cardView.card ? cardView.card.categoryColor : "#B984FF"
                    anchors.verticalCenter: parent.verticalCenter
                    width: categoryRow.implicitWidth + 12
                    height: categoryRow.implicitHeight + 8
                    radius: 6
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.1)
                    border.color: tint
                    border.width: 0.75
                    Row {
                        id: categoryRow
                        anchors.centerIn: parent
                        spacing: 4
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8; height: 8; radius: 4
                            color: categoryPill.tint
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: cardView.card ? cardView.card.category : ""
                            Accessible.ignored: !cardView.active
                            font.family: "Figtree"
                            font.bold: true
                            font.pixelSize: 10
                            color: "#333333"
                        }
                    }
                }
                Rectangle {
                    id: timePill
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: timeText.implicitWidth + 12
                    height: timeText.implicitHeight + 8
                    radius: 6
                    color: Qt.rgba(0xF5 / 255, 0xF0 / 255, 0xE9 / 255, 0.9)
                    border.color: "#E4E4E4"
                    border.width: 0.75
                    Text {
                        id: timeText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: cardView.card ? cardView.card.timeRangeText : ""
                        Accessible.ignored: !cardView.active
                        font.family: "Figtree"
                        font.bold: true
                        font.pixelSize: 10
                        color: "#656565"
                    }
                }
            }
            // A scroll area of whole lines in the room left: a longer summary
            // shows its scroll bar and never a line cut through the middle.
            Item {
                width: parent.width
                height: Math.max(0, parent.height - title.height - pills.height - progress.height - 3 * parent.spacing)
                Flickable {
                    id: summary
                    objectName: "reviewCardSummary"
                    width: parent.width
                    height: Math.min(parent.height, Math.floor(parent.height / summaryText.lineHeight) * summaryText.lineHeight)
                    contentHeight: summaryText.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    ScrollBar.vertical: ScrollBar {
                        objectName: "reviewCardSummaryScrollBar"
                        policy: summary.contentHeight > summary.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                        width: 4
                        padding: 0
                    }
                    Text {
                        id: summaryText
                        width: summary.width - 4
                        textFormat: Text.PlainText
                        text: cardView.card ? cardView.card.summaryText : ""
                        Accessible.ignored: !cardView.active
                        font.family: "Figtree"
                        font.weight: Font.Medium
                        font.pixelSize: 14
                        lineHeightMode: Text.FixedHeight
                        lineHeight: font.pixelSize * 1.25 + 3
                        color: "#333333"
                        wrapMode: Text.Wrap
                    }
                    HoverHandler {
                        onHoveredChanged: if (cardView.review) cardView.review.setSummaryHover(cardView.card, hovered)
                    }
                }
            }
            Text {
                id: progress
                objectName: "reviewCardProgress"
                anchors.right: parent.right
                textFormat: Text.PlainText
                text: cardView.card ? cardView.card.progressText : ""
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 10
                color: "#AFAFAF"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !cardView.active
            }
        }

        ReviewOverlayBadge {
            anchors.fill: parent
            rating: cardView.overlayRating.length > 0 ? cardView.overlayRating : "neutral"
            opacity: cardView.overlayRating.length > 0 ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }
    }

    // The clock of frame playback: once per displayed frame while this card
    // is the current one and plays.
    FrameAnimation {
        running: cardView.active && !cardView.card.usingVideoPlayer && cardView.card.player.timelineState.isPlaying
        onTriggered: cardView.card.player.displayTick()
    }
}
