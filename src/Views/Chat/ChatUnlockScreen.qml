import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The locked chat: "Unlock Beta" with its badge, what the chat does, a card
// that says what is still missing (ten hours of analysed data, then a
// runtime) with the button that accepts the notice, and the privacy note.
Item {
    id: root
    property var chat: chatView
    readonly property string unlockState: chat.unlockState
    readonly property bool ready: unlockState === "ready"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 24)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(parent.width - 40, 640)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(12, (parent.height - height) / 2)
            spacing: 16

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: title.implicitWidth + 4 + betaBadge.width
                height: title.implicitHeight
                Text {
                    id: title
                    textFormat: Text.PlainText
                    text: qsTr("Unlock Beta")
                    font.family: "Instrument Serif"; font.italic: true; font.pixelSize: 38
                    color: Theme.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
                Rectangle {
                    id: betaBadge
                    x: title.implicitWidth + 4 - 4
                    y: -4
                    width: betaText.implicitWidth + 16
                    height: betaText.implicitHeight + 8
                    radius: 6
                    color: "#F98D3D"
                    rotation: -12
                    Text {
                        id: betaText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: qsTr("BETA")
                        font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.Bold
                        color: "white"
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 6
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 600)
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: qsTr("Chat lets you ask questions about your Ombrix activity and get summaries, comparisons, and insights.")
                    font.family: "Figtree"; font.pixelSize: 14
                    color: Theme.textSecondary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: qsTr("Please send feedback if you see any bugs or weird behavior!")
                    font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
            }

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 420)
                height: card.height
                SoftShadow {
                    anchors.fill: card
                    anchors.margins: -margin
                    color: Qt.rgba(0, 0, 0, 0.08)
                    cornerRadius: 20
                    blur: 20
                    offsetY: 8
                }
                Rectangle {
                    id: card
                    objectName: "requirementsCard"
                    width: parent.width
                    height: cardColumn.height + 40
                    radius: 20
                    color: Theme.summaryCardFill
                    border.color: Theme.summaryCardBorder
                    border.width: 1
                    Column {
                        id: cardColumn
                        x: 20; y: 20
                        width: card.width - 40
                        spacing: 16
                        Column {
                            width: parent.width
                            spacing: 12
                            SymbolImage {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: root.ready ? "checkmark.circle.fill" : "bolt.horizontal.circle"
                                size: 32
                                color: root.ready ? "#34C759" : "#F98D3D"
                            }
                            Text {
                                objectName: "unlockStatus"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: root.chat.unlockStatusText
                                font.family: "Figtree"; font.pixelSize: 15; font.weight: Font.DemiBold
                                color: root.ready ? "#34C759" : Theme.textPrimary
                                scale: 1
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Accessible.ignored: !visible
                            }
                            Text {
                                objectName: "unlockDetail"
                                visible: !root.ready
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: root.chat.unlockDetailText
                                font.family: "Figtree"; font.pixelSize: 13
                                color: Theme.textSecondary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                Accessible.ignored: !visible
                            }
                        }
                        PressScaleButton {
                            id: unlockButton
                            objectName: "unlockButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            enabled: root.ready
                            pressScaleEnabled: root.ready
                            response: 0.15
                            text: root.chat.unlockButtonTitle
                            onClicked: root.chat.unlock()
                            contentItem: Rectangle {
                                implicitWidth: buttonText.implicitWidth + 56
                                implicitHeight: buttonText.implicitHeight + 24
                                radius: height / 2
                                color: root.ready ? Theme.primaryButtonFill : Theme.secondaryButtonFill
                                border.color: root.ready ? Theme.primaryButtonBorder : Theme.secondaryButtonBorder
                                border.width: 1
                                Text {
                                    id: buttonText
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: unlockButton.text
                                    font.family: "Figtree"; font.pixelSize: 15; font.weight: Font.DemiBold
                                    color: root.ready ? Theme.primaryButtonText : Theme.textMuted
                                }
                            }
                            PointingHandCursor { enabled: root.ready }
                        }
                    }
                }
            }

            Column {
                width: parent.width
                topPadding: 4
                spacing: 4
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: qsTr("Privacy Note")
                    font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
                    color: Theme.textMuted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 600)
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: qsTr("During the beta, your questions are logged to help improve the product. Responses are not logged, so your privacy is maintained.")
                    font.family: "Figtree"; font.pixelSize: 12
                    color: Theme.textMuted
                }
            }
        }
    }
}
