import QtQuick
import QtQuick.Controls

// The card that asks for a star on the project's repository.
Frame {
    id: card
    property string message
    property string actionTitle
    property string outcome
    signal starRequested()
    signal dismissRequested()

    width: 320
    z: 10
    background: Rectangle { radius: 12; color: "#fffdfa"; border.color: "#e4dcd2" }

    contentItem: Column {
        spacing: 8
        Label {
            text: qsTr("Enjoying Ombrix?")
            font.pixelSize: 16
            font.bold: true
        }
        Label {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.message
        }
        Label {
            textFormat: Text.PlainText
            visible: card.outcome !== ""
            text: card.outcome
        }
        Row {
            spacing: 8
            Button {
                text: card.actionTitle
                onClicked: card.starRequested()
            }
            Button {
                text: qsTr("Not now")
                flat: true
                onClicked: card.dismissRequested()
            }
        }
    }
}
