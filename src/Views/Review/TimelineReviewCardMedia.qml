import QtQuick
import QtMultimedia
import Ombrix.Components
import Ombrix.Playback

// What was on screen during a card: its timelapse file, the frame its
// captures play now, its still, or a quiet gradient. A click plays or pauses.
Item {
    id: media
    property var card: null
    // Whether its card is the current one: only that one's button is there
    // for the keyboard and a screen reader.
    property bool takesInput: true
    readonly property bool video: card !== null && card.usingVideoPlayer
    readonly property var frames: card ? card.player.mediaState : null
    property bool playerReady: false
    clip: true

    // A timelapse file, behind the still until its first picture is ready.
    Loader {
        anchors.fill: parent
        active: media.video
        onActiveChanged: media.playerReady = false
        sourceComponent: Item {
            readonly property var model: media.card.legacyPlayer
            readonly property var timeline: model.timelineState
            MediaPlayer {
                id: mediaPlayer
                source: model.source
                audioOutput: null
                playbackRate: model.playbackRate
                onPositionChanged: model.playerPositionChanged(mediaPlayer.position / 1000)
                onDurationChanged: model.playerDurationChanged(mediaPlayer.duration / 1000)
                onMediaStatusChanged: if (mediaStatus === MediaPlayer.EndOfMedia) model.playerEnded()
                onSourceChanged: media.playerReady = false
            }
            Connections {
                target: model
                function onSeekRequested(seconds) { mediaPlayer.position = seconds * 1000 }
            }
            Connections {
                target: timeline
                function onIsPlayingChanged() {
                    if (timeline.isPlaying)
                        mediaPlayer.play()
                    else
                        mediaPlayer.pause()
                }
            }
            WhiteBGVideoPlayer {
                anchors.fill: parent
                player: mediaPlayer
                fillMode: VideoPicture.PreserveAspectCrop
                opacity: media.playerReady ? 1 : 0
                onReadyForDisplayChanged: media.playerReady = readyForDisplay
            }
            Component.onCompleted: if (timeline.isPlaying) mediaPlayer.play()
        }
    }

    PlaybackImage {
        objectName: "reviewFrame"
        anchors.fill: parent
        fill: true
        visible: media.video ? (!media.playerReady && media.card.hasPreview) : hasImage
        image: media.video ? media.card.previewImage
             : (media.frames && media.frames.hasImage ? media.frames.currentImage
                : (media.card && media.card.hasPreview ? media.card.previewImage : undefined))
    }
    Rectangle {
        anchors.fill: parent
        visible: !media.video && !(media.frames && media.frames.hasImage) && !(media.card && media.card.hasPreview)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.25) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.05) }
        }
    }
    MouseArea {
        objectName: "reviewMediaButton"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (media.card) media.card.togglePlayback()
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Play or pause the recording")
        Accessible.onPressAction: if (media.card) media.card.togglePlayback()
        Accessible.ignored: !media.takesInput
        activeFocusOnTab: media.takesInput
        Keys.onSpacePressed: if (media.card) media.card.togglePlayback()
        Keys.onReturnPressed: if (media.card) media.card.togglePlayback()
        FocusRing { shown: parent.activeFocus }
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.2)
        border.width: 1
    }
}
