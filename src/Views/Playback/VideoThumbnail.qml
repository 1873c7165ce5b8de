import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Playback

// A still of a card's timelapse with a play badge. A click expands it into
// the window's overlay when it is given the window's expansion state and
// the overlay (the hero host); otherwise it asks its owner to open the
// player sheet, sized after the window it is in.
Item {
    id: thumbnail
    objectName: "videoThumbnail"
    property string videoPath: ""
    property string title: ""
    property date startTime
    property date endTime
    property var expansionState: null
    property var heroHost: null
    // The size of the window it is in, as last reported.
    property size hostWindowSize: Qt.size(0, 0)
    signal openRequested(size containerSize)

    readonly property bool useHeroAnimation: expansionState !== null && heroHost !== null
    readonly property bool heroIsOut: useHeroAnimation && expansionState.videoURL === videoPath
                                      && expansionState.isVisible

    opacity: heroIsOut ? 0 : 1

    VideoThumbnailModel {
        id: still
        videoURL: thumbnail.videoPath
        width: thumbnail.width
        height: thumbnail.height
    }
    WindowSizeReader { onSizeReported: windowSize => thumbnail.hostWindowSize = windowSize }

    Rectangle {
        anchors.fill: parent
        radius: 12
        clip: true
        color: still.hasImage ? "transparent" : Qt.rgba(0.5, 0.5, 0.5, 0.3)
        PlaybackImage {
            anchors.fill: parent
            visible: still.hasImage
            fill: true
            zoom: 1.3
            image: still.image
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: !still.hasImage
            running: visible
            scale: 0.5
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 64; height: 64; radius: 32
        color: Qt.rgba(0, 0, 0, 0.35)
        border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
        SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
    }
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: thumbnail.trigger() }
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Play video summary")
    Accessible.onPressAction: thumbnail.trigger()
    activeFocusOnTab: true
    Keys.onSpacePressed: thumbnail.trigger()
    Keys.onReturnPressed: thumbnail.trigger()
    FocusRing { shown: parent.activeFocus; cornerRadius: 8 }

    function trigger() {
        if (useHeroAnimation) {
            const frame = thumbnail.mapToItem(null, 0, 0, width, height)
            expansionState.expand(videoPath, title, startTime, endTime, frame, hostWindowSize)
        } else {
            openRequested(hostWindowSize)
        }
    }
}
