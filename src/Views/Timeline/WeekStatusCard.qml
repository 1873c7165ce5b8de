import QtQuick
import Ombrix.Components

// The small block in today's week column where the next card will appear:
// the spinner and "Next card..." while recording runs (the text only from 24
// points of height), "Paused" or "Resume" otherwise. It has no action.
Item {
    id: root
    // "active", "paused" or "stopped".
    property string mode: "active"
    readonly property bool isActive: mode === "active"
    readonly property bool compact: height < 24

    Accessible.role: Accessible.StaticText
    Accessible.name: isActive ? qsTr("Next card...") : (mode === "paused" ? qsTr("Paused") : qsTr("Resume"))

    ThemeFill { anchors.fill: parent; radius: 2; fill: ({ kind: "solid", color: Theme.panelSolid }) }
    ThemeFill { anchors.fill: parent; radius: 2; fill: root.isActive ? Theme.generatingGradient : Theme.pausedCardGradient }
    Rectangle {
        anchors.fill: parent
        visible: !root.isActive
        radius: 2; color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(Theme.cardBorder.r, Theme.cardBorder.g, Theme.cardBorder.b, 0.6)
    }

    Row {
        x: 8
        width: root.width - 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        clip: true
        ThinkingSpinner {
            visible: root.isActive
            anchors.verticalCenter: parent.verticalCenter
            configuration: "statusCard"
            visualScale: 0.4
        }
        Text {
            objectName: "nextCardText"
            visible: root.isActive && !root.compact
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Next card...")
            font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.DemiBold
            color: "white"
            maximumLineCount: 1
        }
        SymbolImage {
            visible: !root.isActive
            anchors.verticalCenter: parent.verticalCenter
            name: root.mode === "paused" ? "pause.fill" : "play.fill"
            size: 10
            color: Theme.pausedCardText
        }
        Text {
            textFormat: Text.PlainText
            visible: !root.isActive
            anchors.verticalCenter: parent.verticalCenter
            text: root.mode === "paused" ? qsTr("Paused") : qsTr("Resume")
            font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.Medium
            color: Theme.pausedCardText
        }
    }
}
