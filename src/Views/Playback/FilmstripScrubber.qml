import QtQuick
import Ombrix.Playback

// The strip under a player: tiles sampled across the captures or the video,
// the play head with its time chip, and seeking by press, drag or click.
Item {
    id: scrubber
    property alias model: strip
    property var captures: null
    property string videoPath: ""
    property var absoluteStart
    property var absoluteEnd
    property real currentTime: 0
    property real duration: 1
    signal seek(real seconds)
    signal scrubStateChanged(bool dragging)

    implicitHeight: 92
    objectName: "filmstripScrubber"

    ScrubberModel {
        id: strip
        captures: scrubber.captures
        videoPath: scrubber.videoPath
        width: scrubber.width
        absoluteStart: scrubber.absoluteStart !== undefined ? scrubber.absoluteStart : new Date(NaN)
        absoluteEnd: scrubber.absoluteEnd !== undefined ? scrubber.absoluteEnd : new Date(NaN)
    }
    readonly property real playheadX: strip.playheadX(currentTime, duration)
    readonly property string timeText: strip.timeLabel(currentTime, duration)

    Item {
        id: chipRow
        width: parent.width
        height: 28
        Rectangle {
            id: chip
            objectName: "scrubberTimeChip"
            x: 30 + scrubber.playheadX - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: chipText.implicitWidth + 16
            height: chipText.implicitHeight + 8
            radius: 12
            scale: 0.8
            color: Qt.rgba(0, 0, 0, 0.85)
            Text {
                id: chipText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: scrubber.timeText
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: scrubber.timeText
        }
    }
    Item {
        id: stripRow
        x: 30
        y: 28
        width: strip.innerWidth
        height: 64
        Rectangle { anchors.fill: parent; color: "white" }
        Row {
            width: parent.width
            height: parent.height
            clip: true
            Repeater {
                model: strip.tileCount
                Item {
                    width: strip.tileWidth
                    height: 64
                    clip: true
                    readonly property var tileImage: index < strip.images.length ? strip.images[index] : undefined
                    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.06); visible: !tile.hasImage }
                    PlaybackImage {
                        id: tile
                        anchors.fill: parent
                        fill: true
                        zoom: 1.2
                        image: parent.tileImage
                    }
                }
            }
        }
        Rectangle {
            x: scrubber.playheadX - 2.5
            y: -3
            width: 5
            height: 67
            color: "black"
            opacity: 0.9
        }
        Rectangle {
            x: scrubber.playheadX - 1.5
            y: -3
            width: 3
            height: 67
            color: "white"
        }
    }
    MouseArea {
        id: drag
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        property bool dragging: false
        function seekAt(x) {
            if (!dragging) {
                dragging = true
                scrubber.scrubStateChanged(true)
            }
            scrubber.seek(strip.seekTime(x, scrubber.duration))
        }
        onPressed: mouse => seekAt(mouse.x)
        onPositionChanged: mouse => { if (pressed) seekAt(mouse.x) }
        onReleased: { dragging = false; scrubber.scrubStateChanged(false) }
        onCanceled: { dragging = false; scrubber.scrubStateChanged(false) }
    }
    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Scrubber")
    Accessible.onIncreaseAction: {
        scrubber.scrubStateChanged(true)
        scrubber.seek(Math.min(scrubber.duration, scrubber.currentTime + scrubber.duration / 10))
        scrubber.scrubStateChanged(false)
    }
    Accessible.onDecreaseAction: {
        scrubber.scrubStateChanged(true)
        scrubber.seek(Math.max(0, scrubber.currentTime - scrubber.duration / 10))
        scrubber.scrubStateChanged(false)
    }
}
