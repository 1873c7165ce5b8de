import QtQuick
import QtQuick.Controls
import QtMultimedia
import Ombrix.Components
import Ombrix.Playback

// The video box of a player model: the picture on white (a grey spinner
// while there is no player), the play button while paused, and the speed
// chip while the pointer is over the box. The media player follows the
// model: it plays at the model's speed while the model plays, seeks when
// asked and reports its position, length and frame size back.
Item {
    id: surface
    property VideoPlayerModel model
    // How the play button comes and goes (scale at its entry and at its exit).
    property real playButtonEnterScale: 0.85
    property real playButtonExitScale: 1.1
    readonly property bool hovering: hover.hovered
    readonly property alias mediaPlayer: media

    MediaPlayer {
        id: media
        source: surface.model ? surface.model.source : ""
        playbackRate: surface.model ? surface.model.playbackSpeed : 1
        onPositionChanged: surface.model.playerPositionChanged(media.position / 1000)
        onDurationChanged: surface.loaded()
        onMediaStatusChanged: if (media.mediaStatus === MediaPlayer.EndOfMedia) surface.model.playerEnded()
    }
    function loaded() {
        if (media.duration > 0)
            model.playerLoaded(media.duration / 1000, picture.sourceRect.width, picture.sourceRect.height)
    }
    Connections {
        target: surface.model
        function onIsPlayingChanged() { if (surface.model.isPlaying && surface.model.hasPlayer) media.play(); else media.pause() }
        function onSeekRequested(ms) { media.setPosition(ms) }
        function onVideoChanged() { if (!surface.model.hasPlayer) media.stop() }
    }
    Component.onDestruction: media.stop()

    WhiteBGVideoPlayer {
        id: picture
        anchors.fill: parent
        visible: surface.model && surface.model.hasPlayer
        player: media
        enabled: false
        onSourceRectChanged: surface.loaded()
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: !picture.visible && !(surface.model && surface.model.recordingMissing)
        running: visible
        palette.dark: "grey"
    }
    Text {
        objectName: "videoMissing"
        visible: surface.model !== null && surface.model.recordingMissing
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTr("The recording of this activity is missing: its video file is no longer on disk.")
        font.family: "Figtree"; font.pixelSize: 15
        color: "#555555"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // The play button while paused.
    Item {
        id: playButton
        objectName: "videoPlayButton"
        readonly property bool shown: surface.model && !surface.model.isPlaying && !surface.model.recordingMissing
        anchors.centerIn: parent
        width: 64; height: 64
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { OmbrixSpring { response: 0.3; dampingFraction: 0.7 } }
        onShownChanged: {
            growth.stop()
            growth.from = shown ? surface.playButtonEnterScale : 1
            growth.to = shown ? 1 : surface.playButtonExitScale
            growth.start()
        }
        NumberAnimation { id: growth; target: playButton; property: "scale"; duration: 250; easing.type: Easing.OutCubic }
        PressScaleButton {
            anchors.fill: parent
            focusPolicy: Qt.NoFocus
            response: 0.2; dampingFraction: 0.6
            text: qsTr("Play video")
            contentItem: Rectangle {
                radius: 32
                color: Qt.rgba(0, 0, 0, 0.35)
                border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
                SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
            }
            onClicked: surface.model.togglePlayPause()
        }
    }

    // The speed chip while the pointer is over the box.
    Item {
        id: chip
        objectName: "videoSpeed"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        width: chipLabel.implicitWidth + 24
        height: chipLabel.implicitHeight + 12
        opacity: surface.hovering ? 1 : 0
        visible: opacity > 0
        scale: surface.hovering ? 1 : 0.9
        transformOrigin: Item.BottomRight
        Behavior on opacity { OmbrixSpring { response: 0.25; dampingFraction: 0.8 } }
        Behavior on scale { OmbrixSpring { response: 0.25; dampingFraction: 0.8 } }
        PressScaleButton {
            anchors.fill: parent
            focusPolicy: Qt.NoFocus
            response: 0.2; dampingFraction: 0.6
            text: qsTr("Playback speed")
            contentItem: Rectangle {
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.85)
                Text {
                    id: chipLabel
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: surface.model ? surface.model.speedBadge : ""
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            onClicked: surface.model.cycleSpeed()
        }
    }
    HoverHandler { id: hover }
}
