import QtQuick
import Ombrix.Components
import Ombrix.Playback

// The sheet that plays a card's timelapse file: a header with the title and
// clock range, the video fitted into the white area (a click or space plays
// and pauses; the speed chip over the video cycles 20x / 40x / 60x), and
// the filmstrip scrubber. It takes nine tenths of the presenting window.
Rectangle {
    id: modal
    objectName: "videoPlayerModal"
    property string videoPath: ""
    property string title: ""
    property date startTime
    property date endTime
    // The clock the scrubber's chip reads (the captures' times the video is
    // made of); the header's span when not given.
    property date clockStart: startTime
    property date clockEnd: endTime
    // The presenting window's size; none gives 720 x 540.
    property size containerSize: Qt.size(0, 0)
    readonly property alias model: player
    readonly property size sheetSize: player.sheetSize(containerSize)
    signal closeRequested()

    implicitWidth: sheetSize.width
    implicitHeight: sheetSize.height
    color: "white"
    radius: 8
    clip: true
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title

    // The control that takes the keyboard as the sheet opens: the video,
    // where Space and Return play and pause.
    readonly property Item primaryControl: band
    VideoPlayerModel { id: player }
    VideoPlaybackAnalytics { id: analytics; player: player }
    Component.onCompleted: {
        analytics.sheetOpened(modal.title.length > 0)
        player.setupPlayer(modal.videoPath)
    }
    Component.onDestruction: {
        player.cleanup()
        analytics.sheetClosed()
    }
    Keys.onEscapePressed: modal.closeRequested()
    // Space plays and pauses; with a modifier it passes on.
    Keys.onPressed: event => {
        if (player.togglesPlayback(event.key, event.modifiers)) {
            player.togglePlayPause()
            event.accepted = true
        }
    }

    Column {
        anchors.fill: parent
        Rectangle {
            id: header
            visible: player.showsHeader(modal.title, modal.startTime, modal.endTime)
            width: parent.width
            height: visible ? headerColumn.implicitHeight + 20 : 0
            color: "white"
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            border.width: 1
            Column {
                id: headerColumn
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    visible: modal.title.length > 0
                    width: parent.width
                    text: modal.title
                    elide: Text.ElideRight
                    font.pixelSize: 15; font.weight: Font.DemiBold
                    color: "black"
                }
                Text {
                    textFormat: Text.PlainText
                    readonly property string range: player.clockRange(modal.startTime, modal.endTime)
                    visible: range.length > 0
                    text: range
                    font.pixelSize: 11
                    color: "#666666"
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
                onClicked: modal.closeRequested()
            }
        }
        Rectangle {
            id: area
            width: parent.width
            height: parent.height - header.height - scrubberArea.height
            color: "white"
            readonly property size box: player.fittedSize(width, height)
            // The band as high as the video box takes the clicks.
            MouseArea {
                id: band
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: area.box.height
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
                anchors.centerIn: parent
                width: area.box.width
                height: area.box.height
                model: player
            }
        }
        Rectangle {
            id: scrubberArea
            width: parent.width
            height: scrubber.visible ? scrubber.height + 12 : 0
            color: "white"
            FilmstripScrubber {
                id: scrubber
                visible: player.hasScrubberURL
                x: 16
                width: parent.width - 32
                height: 92
                videoPath: modal.videoPath
                absoluteStart: modal.clockStart
                absoluteEnd: modal.clockEnd
                currentTime: player.currentTime
                duration: Math.max(player.duration, 0.001)
                onSeek: seconds => analytics.seekRequested(seconds)
                onScrubStateChanged: dragging => player.isDragging = dragging
            }
        }
    }
}
