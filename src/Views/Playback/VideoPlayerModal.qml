import QtQuick
import Ombrix.Components
import QtMultimedia
import Ombrix.Inspector

// The sheet that plays a card's timelapse file: a header with the title and
// clock range, the video fitted into the white area (a click or space plays
// and pauses, the badge cycles 20x / 40x / 60x), and the filmstrip scrubber.
Rectangle {
    id: modal
    objectName: "videoPlayerModal"
    property string videoPath: ""
    property string title: ""
    property var startTime
    property var endTime
    property string timeRange: ""
    readonly property alias model: player
    signal closeRequested()

    color: "white"
    radius: 8
    focus: true
    Keys.onSpacePressed: player.togglePlayPause()
    Component.onCompleted: forceActiveFocus()

    VideoPlayerModel {
        id: player
        videoPath: modal.videoPath
        onSeekRequested: ms => media.setPosition(ms)
    }
    MediaPlayer {
        id: media
        source: player.source
        videoOutput: output
        playbackRate: player.playbackSpeed
        onPositionChanged: player.playerPositionChanged(media.position / 1000)
        onDurationChanged: player.playerLoaded(media.duration / 1000, output.sourceRect.width, output.sourceRect.height)
        onMediaStatusChanged: if (media.mediaStatus === MediaPlayer.EndOfMedia) player.playerEnded()
    }
    Connections {
        target: player
        function onIsPlayingChanged() { if (player.isPlaying) media.play(); else media.pause() }
    }
    Component.onDestruction: media.stop()

    Item {
        id: header
        width: parent.width
        height: 56
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text { text: modal.title; visible: text.length > 0; font.pixelSize: 16; font.weight: Font.DemiBold; color: "black" }
            Text { text: modal.timeRange; visible: text.length > 0; font.pixelSize: 11; color: "#666666" }
        }
        PlainButton {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            accessibleName: qsTr("Close video")
            color: "#F2F2F2"
            onActivated: modal.closeRequested()
        }
    }
    Item {
        id: area
        anchors.top: header.bottom
        anchors.bottom: scrubber.top
        width: parent.width
        VideoOutput {
            id: output
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height * Math.max(player.videoAspect, 0.1))
            height: width / Math.max(player.videoAspect, 0.1)
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: player.togglePlayPause()
        }
        Rectangle {
            visible: !player.isPlaying
            anchors.centerIn: parent
            width: 64; height: 64; radius: 32
            color: Qt.rgba(0, 0, 0, 0.35)
            border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
            SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
        }
        Accessible.role: Accessible.Button
        Accessible.name: player.isPlaying ? qsTr("Pause video") : qsTr("Play video")
        Accessible.onPressAction: player.togglePlayPause()
        PlainButton {
            objectName: "videoSpeed"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            text: player.speedBadge
            accessibleName: text
            textColor: "white"
            color: Qt.rgba(0, 0, 0, 0.85)
            fontSize: 16
            radius: 6
            onActivated: player.cycleSpeed()
        }
    }
    FilmstripScrubber {
        id: scrubber
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: parent.width
        height: 92
        videoPath: modal.videoPath
        absoluteStart: modal.startTime
        absoluteEnd: modal.endTime
        currentTime: player.currentTime
        duration: Math.max(player.duration, 0.001)
        onSeek: seconds => player.seek(seconds)
        onScrubStateChanged: dragging => player.isDragging = dragging
    }
}
