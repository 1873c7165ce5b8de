import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Playback

// The card that follows a rating: a title, a note, the share-logs box (only
// when the support log can be attached) and submit, busy until the feedback
// arrived or failed; then the thanks, which say plainly when it was not sent.
// The close button sits over its top-trailing corner. The card keeps the
// keyboard (for Escape) when the control that had it goes, as submit does.
// Its host hands it the keyboard as it shows, on the note (its first
// control), so that typing goes straight into it.
FocusScope {
    id: modal
    objectName: "feedbackModal"
    property var card: cardInspector
    readonly property var content: card.feedbackContent
    readonly property bool dark: Theme.isDark
    function tone(light, darkColour) { return Theme.adaptive(light, darkColour, dark) }
    readonly property color textColour: tone("#333333", "white")

    width: 286
    height: column.height + 48
    Accessible.role: Accessible.Dialog
    // Escape closes the card, as its close button does.
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: modal.card.closeFeedback()
    Accessible.name: content.accessibilityLabel
    Accessible.description: content.accessibilityHint

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -margin
        color: modal.tone(Qt.rgba(0, 0, 0, 0.07), Qt.rgba(0, 0, 0, 0.35))
        cornerRadius: 6
        blur: 12
        offsetY: 6
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        border.color: modal.tone("#ECECEC", "#585858")
        border.width: 1
        // From the bottom edge up.
        gradient: Gradient {
            GradientStop { position: 0; color: modal.tone("white", "#3F3D52") }
            GradientStop { position: 0.15; color: modal.tone("white", "#3F3D52") }
            GradientStop { position: modal.dark ? 0.7 : 1; color: modal.tone("#FFF4E9", "#272F43") }
            GradientStop { position: 1; color: modal.tone("#FFF4E9", "#272F43") }
        }
    }

    Column {
        id: column
        x: 24; y: 24
        width: 238
        spacing: 16
        // The form.
        Column {
            visible: modal.card.feedbackMode === "form"
            width: parent.width
            spacing: 16
            Column {
                width: parent.width
                spacing: 12
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modal.content.formTitle; font.family: "Instrument Serif"; font.pixelSize: 18; color: modal.textColour; wrapMode: Text.Wrap }
                Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modal.content.formSubtitle; font.family: "Figtree"; font.pixelSize: 14; color: modal.textColour; wrapMode: Text.Wrap }
            }
            Column {
                width: parent.width
                spacing: 8
                ScrollView {
                    width: parent.width
                    height: 90
                    background: Rectangle {
                        radius: 4
                        color: modal.tone("white", Qt.rgba(1, 1, 1, 0.06))
                        border.color: modal.tone("#D9D9D9", "#5C5F70")
                        border.width: 1
                    }
                    TextArea {
                        // Inside the field: the scroll view around it clips.
                        FocusRing { shown: parent.activeFocus; cornerRadius: 2; gap: -3 }
                        id: message
                        objectName: "feedbackMessage"
                        wrapMode: TextArea.Wrap
                        leftPadding: 6; rightPadding: 6; topPadding: 8; bottomPadding: 8
                        font.family: "Figtree"; font.pixelSize: 12
                        color: modal.textColour
                        background: null
                        Accessible.name: qsTr("Feedback message")
                        Text {
                            textFormat: Text.PlainText
                            x: 6; y: 4
                            width: message.width - 12
                            visible: message.text.trim().length === 0
                            text: modal.content.placeholder
                            wrapMode: Text.Wrap
                            font.family: "Figtree"; font.pixelSize: 12
                            color: modal.tone("#AAAAAA", "#9BA0B0")
                        }
                    }
                }
                // The whole row flips the box (Space and Return too).
                Item {
                    visible: modal.card.canShareLogs
                    activeFocusOnTab: true
                    FocusRing { shown: parent.activeFocus; cornerRadius: 4 }
                    width: parent.width
                    height: shareLabel.implicitHeight
                    Rectangle {
                        id: box
                        width: 14; height: 14; radius: 2
                        color: modal.card.feedbackShareLogs ? modal.tone("#FF8046", "#D1653E") : "transparent"
                        border.color: "#AAAAAA"
                        border.width: modal.card.feedbackShareLogs ? 0 : 1
                        SymbolImage { anchors.centerIn: parent; name: "checkmark"; size: 8; color: "white"; visible: modal.card.feedbackShareLogs }
                    }
                    Text {
                        id: shareLabel
                        textFormat: Text.PlainText
                        anchors.left: box.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        text: modal.content.shareLogsLabel
                        wrapMode: Text.Wrap
                        font.family: "Figtree"; font.pixelSize: 12
                        color: modal.tone("black", "white")
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: modal.card.feedbackShareLogs = !modal.card.feedbackShareLogs
                    }
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: modal.content.shareLogsLabel
                    Accessible.checkable: true
                    Accessible.checked: modal.card.feedbackShareLogs
                    Accessible.onPressAction: modal.card.feedbackShareLogs = !modal.card.feedbackShareLogs
                    Accessible.onToggleAction: modal.card.feedbackShareLogs = !modal.card.feedbackShareLogs
                }
            }
            PressScaleButton {
                width: parent.width
                focusCornerRadius: 16
                enabled: !modal.card.isSubmittingFeedback
                text: modal.content.submitButtonTitle
                onClicked: { modal.card.submitFeedback(message.text); message.text = "" }
                contentItem: Rectangle {
                    implicitHeight: 32
                    radius: 16
                    color: Theme.primaryButtonFill
                    border.color: Theme.primaryButtonBorder
                    border.width: 1
                    InnerGlow { anchors.fill: parent; color: Theme.primaryButtonInnerGlow; cornerRadius: 16; radius: 3 }
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        visible: !modal.card.isSubmittingFeedback
                        text: modal.content.submitButtonTitle
                        font.family: "Figtree"; font.pixelSize: 12
                        color: Theme.primaryButtonText
                    }
                    BusyIndicator { anchors.centerIn: parent; width: 18; height: 18; visible: modal.card.isSubmittingFeedback; running: visible }
                }
            }
        }
        // The thanks.
        Column {
            visible: modal.card.feedbackMode === "thanks"
            width: parent.width
            spacing: 20
            Text { textFormat: Text.PlainText; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: modal.card.feedbackThanksTitle; font.family: "Instrument Serif"; font.pixelSize: 18; color: modal.textColour; wrapMode: Text.Wrap; bottomPadding: 4 }
            Column {
                width: parent.width
                spacing: 12
                Text { textFormat: Text.PlainText; width: parent.width; visible: text.length > 0; text: modal.card.feedbackThanksBody; font.family: "Figtree"; font.pixelSize: 12; color: modal.textColour; wrapMode: Text.Wrap }
                // A neutral stand-in for the illustration of the category editor.
                Rectangle {
                    visible: modal.card.feedbackShowsIllustration
                    width: parent.width
                    height: 140
                    radius: 6
                    border.color: Qt.rgba(1, 1, 1, 0.7)
                    border.width: 0.5
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#FBEFE6" }
                        GradientStop { position: 1; color: "#F3E3D8" }
                    }
                    SoftShadow {
                        z: -1
                        anchors.fill: parent
                        anchors.margins: -margin
                        color: Qt.rgba(0, 0, 0, 0.08)
                        cornerRadius: 6
                        blur: 12
                        offsetY: 6
                    }
                    Column {
                        anchors.centerIn: parent
                        spacing: 8
                        Repeater {
                            model: [["#4F80EB", 120], ["#F3854B", 96], ["#8C8C8C", 108]]
                            Row {
                                required property var modelData
                                spacing: 6
                                Rectangle { width: 8; height: 8; radius: 4; color: modelData[0]; anchors.verticalCenter: parent.verticalCenter }
                                Rectangle { width: modelData[1]; height: 8; radius: 4; color: Qt.rgba(0, 0, 0, 0.12); anchors.verticalCenter: parent.verticalCenter }
                                SymbolImage { name: "pencil"; size: 10; color: "#9C8A80"; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                    Accessible.role: Accessible.Graphic
                    Accessible.name: modal.content.illustrationAccessibilityLabel
                }
            }
        }
    }
    PressScaleButton {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 8
        anchors.topMargin: 6
        focusCornerRadius: 11
        text: qsTr("Close feedback")
        onClicked: modal.card.closeFeedback()
        contentItem: Rectangle {
            implicitWidth: 22; implicitHeight: 22; radius: 11
            color: modal.tone(Qt.rgba(1, 1, 1, 0.9), "transparent")
            SymbolImage { anchors.centerIn: parent; name: "xmark"; size: 12.5; color: modal.tone(Qt.rgba(1, 0.5, 0.27, 0.7), "#C9CBD6") }
        }
    }
}
