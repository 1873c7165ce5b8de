import QtQuick
import Ombrix.Components

// Undo and one button per rating, under the card stack.
Row {
    id: row
    spacing: 44
    signal undoRequested()
    signal ratingSelected(string rating)

    component RowButton: PressScaleButton {
        id: button
        property string rating: ""
        pressScaleEnabled: false
        contentItem: Column {
            spacing: 6
            ReviewKeyCap {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 16
                letter: button.rating.length === 0 ? qsTr("Z") : ""
                rating: button.rating
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: button.text
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 12
                color: "#98806D"
            }
        }
    }

    RowButton {
        objectName: "reviewUndoButton"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Undo")
        onClicked: row.undoRequested()
    }
    RowButton {
        objectName: "reviewDistractedButton"
        anchors.verticalCenter: parent.verticalCenter
        rating: "distracted"
        text: qsTr("Distracted")
        onClicked: row.ratingSelected(rating)
    }
    RowButton {
        objectName: "reviewNeutralButton"
        anchors.verticalCenter: parent.verticalCenter
        rating: "neutral"
        text: qsTr("Neutral")
        onClicked: row.ratingSelected(rating)
    }
    RowButton {
        objectName: "reviewFocusedButton"
        anchors.verticalCenter: parent.verticalCenter
        rating: "focused"
        text: qsTr("Focused")
        onClicked: row.ratingSelected(rating)
    }
}
