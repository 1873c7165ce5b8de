import QtQuick
import QtQuick.Controls

// One reply pill of the overlay: black text on translucent white.
Button {
    id: pill
    property real fillOpacity: 0.5
    property bool showsChevron: false
    hoverEnabled: true
    padding: 0
    implicitHeight: 26
    Accessible.role: Accessible.Button
    Accessible.name: text
    // The overlay never takes the focus; a screen reader's press clicks.
    Accessible.onPressAction: pill.clicked()
    background: Rectangle {
        radius: 10
        color: Qt.rgba(1, 1, 1, pill.fillOpacity)
    }
    contentItem: Row {
        leftPadding: 10
        rightPadding: 10
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: pill.text
            font.family: "Figtree"
            font.pixelSize: 14
            color: "black"
        }
        Text {
            visible: pill.showsChevron
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "\u2304"
            font.pixelSize: 9
            font.weight: Font.DemiBold
            color: Qt.rgba(0, 0, 0, 0.7)
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
