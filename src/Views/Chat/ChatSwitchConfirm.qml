import QtQuick
import QtQuick.Controls
import Ombrix.Components

// "Switch provider?": confirms a provider switch that clears the chat. Shown,
// it takes the keyboard (Cancel first; Escape cancels) through `focusHandOff`.
Item {
    id: root
    property var chat: chatView
    property FocusHandOff focusHandOff
    Component.onCompleted: if (focusHandOff) focusHandOff.enter(card)

    Rectangle {
        anchors.fill: parent
        color: Theme.sheetOverlay
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 320
        height: content.implicitHeight + 40
        radius: 12
        color: Theme.chatSidePanelFill
        border.color: Theme.summaryCardBorder
        border.width: 1
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTr("Switch provider?")
        Keys.onEscapePressed: root.chat.cancelProviderSwitch()
        Column {
            id: content
            x: 20; y: 20
            width: card.width - 40
            spacing: 12
            Text {
                width: parent.width
                textFormat: Text.PlainText
                text: qsTr("Switch provider?")
                font.family: "Figtree"; font.pixelSize: 15; font.weight: Font.Bold
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: root.chat.switchConfirmMessage
                font.family: "Figtree"; font.pixelSize: 13
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                ChatTextButton {
                    text: qsTr("Cancel")
                    onClicked: root.chat.cancelProviderSwitch()
                }
                ChatTextButton {
                    text: qsTr("Switch and Reset")
                    destructive: true
                    onClicked: root.chat.confirmProviderSwitch()
                }
            }
        }
    }
}
