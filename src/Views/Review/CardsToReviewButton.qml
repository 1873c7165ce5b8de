import QtQuick
import Ombrix.Components

// The timeline footer's call to review: a gradient pill with a stack of two
// cards carrying the count and the words "Review cards". A click presses it
// and runs `activated` a tenth of a second later.
HoverScale {
    id: root
    property int count: 0
    // Its accessible name, "3 cards to review" (the caller words it).
    property string label
    signal activated()
    response: 0.3
    dampingFraction: 0.7

    PressScaleButton {
        id: button
        objectName: "cardsToReviewButton"
        text: root.label
        response: 0.3
        dampingFraction: 0.7
        onClicked: release.restart()
        Timer {
            id: release
            interval: 100
            onTriggered: root.activated()
        }
        contentItem: Rectangle {
            implicitWidth: badgeRow.implicitWidth + 24
            implicitHeight: badgeRow.implicitHeight + 20
            radius: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1.0, 0.60, 0.44, 1) }
                GradientStop { position: 1; color: Qt.rgba(0.74, 0.67, 1.0, 1) }
            }
            border.color: Qt.rgba(1.0, 0.85, 0.83, 1)
            border.width: 1.5
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 6
                // Two cards, the front one carrying the count.
                Item {
                    width: 21
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        width: 14; height: 15.75; radius: 3.5
                        color: "white"
                        x: (parent.width - width) / 2 - 3
                        y: parent.height - height - 1
                        rotation: -11.64
                    }
                    Rectangle {
                        width: 14; height: 18; radius: 3.5
                        color: "white"
                        x: (parent.width - width) / 2 + 4
                        y: parent.height - height - 1
                        border.color: Qt.rgba(0.97, 0.61, 0.51, 1)
                        border.width: 1.25
                        Text {
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: Number(root.count).toLocaleString(Qt.locale(), "f", 0)
                            font.family: "Figtree"
                            font.weight: Font.Black
                            font.pixelSize: 9
                            color: Qt.rgba(0.98, 0.60, 0.49, 1)
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: qsTr("Review cards")
                    font.family: "Figtree"
                    font.weight: Font.Medium
                    font.pixelSize: 10
                    color: "white"
                }
            }
        }
    }
}
