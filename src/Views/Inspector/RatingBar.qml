import QtQuick
import "../Playback"
import Ombrix.Components

// The strip under the inspector: "Rate this summary" with the two thumbs,
// and the delete control that needs a second click within two seconds.
Rectangle {
    id: bar
    property var card: cardInspector
    height: 44
    color: Qt.rgba(0.98, 0.98, 0.98, 1)
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text { text: qsTr("Rate this summary"); font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium; color: "#333333"; anchors.verticalCenter: parent.verticalCenter }
        PlainButton {
            width: 28; height: 28
            symbol: "hand.thumbsup"
            accessibleName: qsTr("Thumbs up")
            color: bar.card.selectedThumb === "up" ? "#FFE2D3" : "white"
            onActivated: bar.card.rate("up")
        }
        PlainButton {
            width: 28; height: 28
            symbol: "hand.thumbsup"
            symbolRotation: 180
            accessibleName: qsTr("Thumbs down")
            color: bar.card.selectedThumb === "down" ? "#FFE2D3" : "white"
            onActivated: bar.card.rate("down")
        }
    }
    PlainButton {
        objectName: "deleteControl"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        radius: 5
        text: bar.card.deleteState === "confirming" ? qsTr("Confirm") : bar.card.deleteState === "deleting" ? "\u2026" : qsTr("Delete")
        accessibleName: bar.card.deleteState === "confirming" ? qsTr("Confirm delete activity card") : qsTr("Delete activity card")
        textColor: bar.card.deleteState === "idle" ? Qt.rgba(0.75, 0.36, 0.33, 0.9) : "white"
        color: bar.card.deleteState === "idle" ? "transparent" : "#DF6055"
        border.color: bar.card.deleteState === "idle" ? "transparent" : "#CB4E43"
        border.width: 0.75
        enabledState: bar.card.deleteState !== "deleting"
        onActivated: bar.card.deleteClicked()
    }
}
