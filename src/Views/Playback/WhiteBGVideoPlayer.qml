import QtQuick
import QtMultimedia
import Ombrix.Components

// A bare video picture without controls: the player's frames fitted into the
// item over a background colour (white unless told otherwise).
// `readyForDisplay` turns true once a frame can be shown.
Rectangle {
    id: host
    property MediaPlayer player: null
    property int fillMode: VideoPicture.PreserveAspectFit
    readonly property rect sourceRect: output.sourceRect
    readonly property bool readyForDisplay: output.sourceRect.width > 0 && output.sourceRect.height > 0
    color: "white"

    VideoPicture {
        id: output
        objectName: "videoPicture"
        anchors.fill: parent
        fillMode: host.fillMode
    }
    onPlayerChanged: if (player) player.videoOutput = output
    Component.onCompleted: if (player) player.videoOutput = output
}
