import QtQuick
import QtQuick.Controls
import Ombrix.Components

// "Jump to latest message": shown over the transcript's bottom while content
// lies hidden below the viewport; "New reply" while an answer streams.
AbstractButton {
    id: pill
    property bool shown: false
    property bool isStreaming: false
    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 10 : 180; easing.type: Easing.OutCubic } }
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Jump to latest message")
    Accessible.onPressAction: clicked()
    leftPadding: isStreaming ? 12 : 9
    rightPadding: leftPadding
    topPadding: 8
    bottomPadding: 8
    background: Item {
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -margin
            color: Qt.rgba(0, 0, 0, pill.hovered ? 0.16 : 0.10)
            cornerRadius: parent.height / 2
            blur: 8
            offsetY: 3
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.popoverFill
            border.color: Theme.chatSoftAccentBorder
            border.width: 1
        }
    }
    contentItem: Row {
        spacing: 6
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.down"
            size: 11
            color: Theme.accentText
        }
        Text {
            visible: pill.isStreaming
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: qsTr("New reply")
            font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.DemiBold
            color: Theme.accentText
        }
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: pill.height / 2 }
}
