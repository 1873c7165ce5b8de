import QtQuick
import Ombrix.Components
import Ombrix.Onboarding

// The first onboarding step: the welcome movie `videoName`, muted, played
// once over black with a button for double speed. `playbackStarted` comes
// when it starts, `playbackCompleted(reason)` once, 2 s after it ended
// ("ended"), went missing ("missing_asset") or failed ("playback_failed").
// There is no way to skip it.
Item {
    id: root
    property string videoName
    readonly property alias playback: playback
    // The keyboard's place on this step, once the movie plays.
    readonly property Item primaryControl: speedToggle
    signal playbackStarted()
    signal playbackCompleted(string reason)

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    NonInteractiveMovieView {
        id: movie
        objectName: "introMovie"
        anchors.fill: parent
        visible: playback.hasPlayer
    }

    IntroVideoPlayback {
        id: playback
        videoName: root.videoName
        videoOutput: movie
        onPlaybackStarted: root.playbackStarted()
        onPlaybackCompleted: reason => root.playbackCompleted(reason)
    }

    // The speed toggle: "2x" on a dark capsule, or on a light one while the
    // movie plays at double speed.
    Rectangle {
        id: speedToggle
        objectName: "speedToggle"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: playback.hasPlayer && !playback.hasCompletedPlayback
        implicitWidth: speedLabel.implicitWidth + 28
        implicitHeight: speedLabel.implicitHeight + 14
        width: implicitWidth
        height: implicitHeight
        radius: height / 2
        color: playback.isDoubleSpeed ? Qt.rgba(1, 1, 1, 0.92) : Qt.rgba(0, 0, 0, 0.35)

        Text {
            id: speedLabel
            anchors.centerIn: parent
            text: "2x"
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: playback.isDoubleSpeed ? Qt.rgba(0.25, 0.17, 0, 1) : "white"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: playback.toggleSpeed()
        }
        Accessible.role: Accessible.Button
        Accessible.name: playback.isDoubleSpeed ? qsTr("Play at normal speed") : qsTr("Play at double speed")
        Accessible.onPressAction: playback.toggleSpeed()
        activeFocusOnTab: true
        Keys.onSpacePressed: playback.toggleSpeed()
        Keys.onReturnPressed: playback.toggleSpeed()
        FocusRing { shown: parent.activeFocus }
    }

    // Set up once the step is in place, so that the flow hears the start.
    Component.onCompleted: Qt.callLater(playback.setupVideo)
    Component.onDestruction: playback.cleanup()
}
