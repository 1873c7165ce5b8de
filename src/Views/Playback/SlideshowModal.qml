import QtQuick
import Ombrix.Components
import Ombrix.Playback

// The sheet that plays a card's captures: a white header with the title,
// time range and close button, the dark stage with the current capture
// (a click toggles playback, the chip cycles 20x / 40x / 60x), and the
// filmstrip scrubber. Space toggles playback; Escape closes it.
Rectangle {
    id: modal
    objectName: "slideshowModal"
    property var playback: null
    property var captures: null
    property string title: ""
    property var startTime
    property var endTime
    property string timeRange: ""
    signal closeRequested()
    // The control that takes the keyboard as the sheet opens: the stage.
    readonly property Item primaryControl: stage

    color: "white"
    radius: 8
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Keys.onSpacePressed: if (playback) playback.togglePlayPause()
    Keys.onEscapePressed: modal.closeRequested()
    Component.onCompleted: if (playback) playback.start()
    Component.onDestruction: if (playback) playback.stop()

    Item {
        id: header
        width: parent.width
        height: 56
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text { textFormat: Text.PlainText; text: modal.title; font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold; color: "black" }
            Text { textFormat: Text.PlainText; text: modal.timeRange; font.family: "Figtree"; font.pixelSize: 12; color: "#666666" }
        }
        PlainButton {
            objectName: "slideshowClose"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            accessibleName: qsTr("Close slideshow")
            color: "#F2F2F2"
            onActivated: modal.closeRequested()
        }
    }
    Rectangle {
        id: stage
        objectName: "slideshowStage"
        anchors.top: header.bottom
        anchors.bottom: scrubber.top
        anchors.bottomMargin: 8
        width: parent.width
        color: "#111111"
        PlaybackImage {
            anchors.fill: parent
            image: modal.playback ? modal.playback.currentImage : undefined
        }
        Text {
            objectName: "slideshowMissing"
            visible: modal.playback !== null && modal.playback.recordingMissing
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("The recording of this activity is missing: its screenshots are no longer on disk.")
            font.family: "Figtree"; font.pixelSize: 15
            color: "#DDDDDD"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            visible: modal.playback && !modal.playback.isPlaying && !modal.playback.recordingMissing
            anchors.centerIn: parent
            width: 64; height: 64; radius: 32
            color: Qt.rgba(0, 0, 0, 0.35)
            border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
            SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (modal.playback) modal.playback.togglePlayPause()
        }
        Accessible.role: Accessible.Button
        Accessible.name: modal.playback && modal.playback.isPlaying ? qsTr("Pause") : qsTr("Play")
        Accessible.onPressAction: if (modal.playback) modal.playback.togglePlayPause()
        activeFocusOnTab: true
        Keys.onSpacePressed: if (modal.playback) modal.playback.togglePlayPause()
        Keys.onReturnPressed: if (modal.playback) modal.playback.togglePlayPause()
        FocusRing { shown: parent.activeFocus }
        PlainButton {
            objectName: "slideshowSpeed"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            text: modal.playback ? modal.playback.speedLabel : ""
            accessibleName: text
            textColor: "white"
            color: Qt.rgba(0, 0, 0, 0.85)
            fontSize: 14
            radius: 6
            onActivated: if (modal.playback) modal.playback.cycleSpeed()
        }
    }
    FilmstripScrubber {
        id: scrubber
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: parent.width
        height: 92
        captures: modal.captures
        // The captures' own clock, not the card's span.
        absoluteStart: modal.playback ? modal.playback.clockStart : modal.startTime
        absoluteEnd: modal.playback ? modal.playback.clockEnd : modal.endTime
        currentTime: modal.playback ? modal.playback.currentTime : 0
        duration: modal.playback ? modal.playback.duration : 1
        onSeek: seconds => { if (modal.playback) modal.playback.seekToTime(seconds) }
        onScrubStateChanged: dragging => { if (modal.playback) modal.playback.setScrubbing(dragging) }
    }
}
