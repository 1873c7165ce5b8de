import QtQuick
import Ombrix.Components
import Ombrix.Playback

// The window's expanded video: over a dimmed scrim, a white card nine tenths
// of the window with the title and clock range, the video (a click or space
// plays and pauses) and the filmstrip scrubber. The video area grows out of
// the thumbnail's frame. A click on the scrim, the close button or Escape
// closes it. It draws nothing until the expansion state is visible.
Item {
    id: overlay
    objectName: "videoExpansionOverlay"
    property var expansionState: null
    readonly property bool shown: expansionState !== null && expansionState.isVisible
    readonly property alias model: player

    visible: shown
    // The flight of the video area: 0 at the thumbnail's frame, 1 in place.
    property real flight: 1

    VideoPlayerModel { id: player }
    VideoPlaybackAnalytics { id: analytics; player: player }

    onShownChanged: {
        if (shown) {
            player.setupPlayer(expansionState.videoURL)
            analytics.overlayOpened(expansionState.hasTitle)
            flight = 0
            flightSpring.restart()
            forceActiveFocus()
        } else {
            player.cleanup()
            player.isPlaying = false
            flightSpring.stop()
            flight = 1
        }
    }
    OmbrixSpring { id: flightSpring; target: overlay; property: "flight"; to: 1; response: 0.35; dampingFraction: 0.85 }

    // Space plays and pauses (not with a modifier); Escape closes.
    Keys.onPressed: event => {
        if (player.togglesPlayback(event.key, event.modifiers)) {
            player.togglePlayPause()
            event.accepted = true
        }
    }
    Keys.onEscapePressed: overlay.expansionState.collapse()

    // The scrim.
    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: overlay.shown ? overlay.expansionState.scrimOpacity : 0
        Behavior on opacity { OmbrixSpring { response: 0.35; dampingFraction: 0.85 } }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: overlay.expansionState.collapse()
        }
    }

    // The card.
    Item {
        id: card
        objectName: "videoExpansionCard"
        anchors.centerIn: parent
        width: overlay.shown ? overlay.expansionState.cardSize.width : 0
        height: overlay.shown ? overlay.expansionState.cardSize.height : 0
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -margin
            color: Qt.rgba(0, 0, 0, 0.25)
            cornerRadius: 12
            blur: 30
            offsetY: 10
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "white"
        }
        Item {
            id: content
            anchors.fill: parent
            clip: true

            Rectangle {
                id: header
                visible: overlay.shown && overlay.expansionState.showsHeader
                width: parent.width
                height: visible ? headerColumn.implicitHeight + 20 : 0
                color: "white"
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
                border.width: 1
                opacity: overlay.shown ? overlay.expansionState.headerOpacity : 0
                Behavior on opacity { OmbrixSpring { response: 0.35; dampingFraction: 0.85 } }
                transform: Translate { y: overlay.shown ? overlay.expansionState.headerOffset : 0 }
                Column {
                    id: headerColumn
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: closeButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        visible: overlay.shown && overlay.expansionState.hasTitle
                        width: parent.width
                        text: overlay.shown ? overlay.expansionState.title : ""
                        elide: Text.ElideRight
                        font.pixelSize: 15; font.weight: Font.DemiBold
                        color: "black"
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: text.length > 0
                        text: overlay.shown ? overlay.expansionState.timeRange : ""
                        font.pixelSize: 11
                        color: Qt.rgba(0.4, 0.4, 0.4, 1)
                    }
                }
                PressScaleButton {
                    id: closeButton
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.NoFocus
                    response: 0.2; dampingFraction: 0.6
                    text: qsTr("Close video")
                    contentItem: SymbolImage { name: "xmark.circle.fill"; color: Qt.rgba(0, 0, 0, 0.5); size: 20 }
                    onClicked: overlay.expansionState.collapse()
                }
            }
            Rectangle {
                id: videoArea
                objectName: "expandedVideoArea"
                y: header.height
                width: parent.width
                height: parent.height - header.height - scrubberArea.height
                color: "white"
                readonly property size box: player.fittedSize(width, height)
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: player.togglePlayPause()
                    Accessible.role: Accessible.Button
                    Accessible.name: player.isPlaying ? qsTr("Pause video") : qsTr("Play video")
                    Accessible.onPressAction: player.togglePlayPause()
                    activeFocusOnTab: true
                    Keys.onSpacePressed: player.togglePlayPause()
                    Keys.onReturnPressed: player.togglePlayPause()
                    FocusRing { shown: parent.activeFocus }
                }
                VideoSurface {
                    id: surface
                    anchors.centerIn: parent
                    width: videoArea.box.width
                    height: videoArea.box.height
                    model: player
                    playButtonEnterScale: 0.00001
                    playButtonExitScale: 0.00001
                    onHoveringChanged: if (overlay.shown) overlay.expansionState.isHoveringVideo = hovering
                }
            }
            Rectangle {
                id: scrubberArea
                y: parent.height - height
                width: parent.width
                height: scrubber.visible ? scrubber.height + 12 : 0
                color: "white"
                opacity: overlay.shown ? overlay.expansionState.scrubberOpacity : 0
                Behavior on opacity { OmbrixSpring { response: 0.35; dampingFraction: 0.85 } }
                transform: Translate { y: overlay.shown ? overlay.expansionState.scrubberOffset : 0 }
                FilmstripScrubber {
                    id: scrubber
                    visible: overlay.shown && player.hasScrubberURL
                    x: 16
                    width: parent.width - 32
                    height: 92
                    videoPath: overlay.shown ? overlay.expansionState.videoURL : ""
                    absoluteStart: overlay.shown ? overlay.expansionState.startTime : undefined
                    absoluteEnd: overlay.shown ? overlay.expansionState.endTime : undefined
                    currentTime: player.currentTime
                    duration: Math.max(player.duration, 0.001)
                    onSeek: seconds => player.seek(seconds)
                    onScrubStateChanged: dragging => player.isDragging = dragging
                }
            }
        }
        // The flight: the card grows out of the thumbnail's frame.
        transform: [
            Scale {
                origin.x: card.width / 2
                origin.y: card.height / 2
                xScale: overlay.flightScale(overlay.heroFrame.width, card.width)
                yScale: overlay.flightScale(overlay.heroFrame.height, card.height)
            },
            Translate {
                x: (1 - overlay.flight) * (overlay.heroFrame.x + overlay.heroFrame.width / 2 - overlay.width / 2)
                y: (1 - overlay.flight) * (overlay.heroFrame.y + overlay.heroFrame.height / 2 - overlay.height / 2)
            }
        ]
    }
    // The thumbnail's frame in the overlay's coordinates.
    readonly property rect heroFrame: shown ? mapFromItem(null, expansionState.thumbnailFrame) : Qt.rect(width / 2, height / 2, 0, 0)
    function flightScale(from, to) {
        const start = from / Math.max(to, 1)
        return start + (1 - start) * flight
    }
}
