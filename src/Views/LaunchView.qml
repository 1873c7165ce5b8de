import QtQuick

// Stand-in for the launch animation: the name fades in and out, then the
// content is revealed.
Rectangle {
    id: root
    property color textColor
    property bool running: true
    signal completed()

    Text {
        id: mark
        anchors.centerIn: parent
        text: "Ombrix"
        font.pixelSize: 44
        color: root.textColor
        opacity: 0
    }

    SequentialAnimation {
        running: root.running
        NumberAnimation { target: mark; property: "opacity"; from: 0; to: 1; duration: 500; easing.type: Easing.OutQuad }
        PauseAnimation { duration: 600 }
        NumberAnimation { target: mark; property: "opacity"; to: 0; duration: 400; easing.type: Easing.InQuad }
        ScriptAction { script: root.completed() }
    }
}
