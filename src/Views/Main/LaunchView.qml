import QtQuick
import Ombrix.Onboarding

// The launch animation: the short movie "OmbrixAnimation", muted, at 1.3
// times speed over the whole window, without controls. `completed` comes
// once, when the movie (nearly) reached its end, failed, or is missing;
// when `running` goes false before that (the launch was skipped) the movie
// stops without completing.
Rectangle {
    id: root
    property bool running: true
    property alias movieName: playback.movieName
    readonly property alias playback: playback
    signal completed()
    // Named while it covers the window, so that assistive technology (and a
    // test driving the program) can tell when the window's controls are there.
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Ombrix is starting")

    NonInteractiveMovieView {
        id: movie
        objectName: "launchMovie"
        anchors.fill: parent
        visible: playback.hasPlayer
    }

    LaunchVideoPlayback {
        id: playback
        videoOutput: movie
        onCompleted: root.completed()
    }

    function start() {
        if (!root.running || playback.hasPlayer || playback.hasCompleted)
            return
        playback.setupVideo()
        if (Window.window)
            Window.window.requestActivate()
    }

    // Started once the window has put the view in place, so that whoever
    // listens to `completed` is connected even when the movie is missing.
    Component.onCompleted: Qt.callLater(root.start)
    onRunningChanged: if (!running) playback.cleanup()
    Component.onDestruction: playback.cleanup()
}
