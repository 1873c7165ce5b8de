import QtQuick
import "../Playback"
import QtQuick.Controls

// The form that follows a rating: a message, the share-logs box (only when
// the support log can be attached) and submit; then the thanks, which say
// plainly when feedback could not be sent because usage data is off.
Rectangle {
    id: modal
    objectName: "feedbackModal"
    property var card: cardInspector
    width: 286
    height: content.height + 48
    radius: 6
    gradient: Gradient {
        GradientStop { position: 0; color: "white" }
        GradientStop { position: 1; color: "#FFF4E9" }
    }
    border.color: "#ECECEC"
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("Feedback")

    Column {
        id: content
        x: 24; y: 24
        width: 238
        spacing: 16
        Column {
            visible: modal.card.feedbackMode === "form"
            width: parent.width
            spacing: 12
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: qsTr("Help us improve this summary"); font.family: "Instrument Serif"; font.pixelSize: 18; color: "#333333"; wrapMode: Text.Wrap }
            TextArea {
                id: message
                width: parent.width
                height: 90
                placeholderText: qsTr("What was off or missing?")
                wrapMode: TextArea.Wrap
                font.family: "Figtree"; font.pixelSize: 12
                background: Rectangle { color: "white"; border.color: "#D9D9D9"; radius: 4 }
                Accessible.name: qsTr("Feedback message")
            }
            CheckBox {
                visible: modal.card.canShareLogs
                checked: modal.card.feedbackShareLogs
                text: qsTr("Share the support log with this feedback")
                font.family: "Figtree"; font.pixelSize: 12
                onToggled: modal.card.feedbackShareLogs = checked
            }
            PlainButton {
                width: parent.width
                height: 32
                text: qsTr("Submit")
                color: "#FF8046"
                textColor: "white"
                onActivated: { modal.card.submitFeedback(message.text); message.text = "" }
            }
        }
        Column {
            visible: modal.card.feedbackMode === "thanks"
            width: parent.width
            spacing: 12
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modal.card.feedbackThanksTitle; font.family: "Instrument Serif"; font.pixelSize: 18; color: "#333333"; wrapMode: Text.Wrap }
            Text { width: parent.width; text: modal.card.feedbackThanksBody; font.family: "Figtree"; font.pixelSize: 12; color: "#333333"; wrapMode: Text.Wrap }
        }
    }
    PlainButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -8
        anchors.topMargin: -6
        width: 22; height: 22; radius: 11
        symbol: "xmark"
        accessibleName: qsTr("Close feedback")
        color: Qt.rgba(1, 1, 1, 0.9)
        textColor: Qt.rgba(1, 0.5, 0.27, 0.7)
        onActivated: modal.card.closeFeedback()
    }
}
