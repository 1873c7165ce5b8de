import QtQuick
import Ombrix.Components
import Ombrix.Inspector

// A still of a card's timelapse with a play badge; a click opens the player.
Rectangle {
    id: thumbnail
    objectName: "videoThumbnail"
    property string videoPath: ""
    signal openRequested()

    radius: 12
    clip: true
    color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    ScrubberModel { id: still; videoPath: thumbnail.videoPath; width: 1 }
    PlaybackImage {
        anchors.fill: parent
        fill: true
        image: still.images.length > 0 ? still.images[0] : undefined
    }
    Rectangle {
        anchors.centerIn: parent
        width: 64; height: 64; radius: 32
        color: Qt.rgba(0, 0, 0, 0.35)
        border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
        SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: thumbnail.openRequested() }
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Play timelapse")
    Accessible.onPressAction: thumbnail.openRequested()
}
