import QtQuick

// The wash over a card while a rating is previewed or chosen.
Rectangle {
    id: badge
    property string rating: "neutral"
    readonly property bool distracted: rating === "distracted"
    readonly property bool focused: rating === "focused"
    color: distracted ? Qt.rgba(0x97 / 255, 0x5D / 255, 0x57 / 255, 0.6)
         : focused ? Qt.rgba(0x43 / 255, 0x76 / 255, 0x5E / 255, 0.6)
         : Qt.rgba(0x8C / 255, 0x83 / 255, 0x79 / 255, 0.55)
    Column {
        anchors.centerIn: parent
        width: 140
        spacing: 4
        ReviewRatingIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            rating: badge.rating
            size: 48
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: badge.distracted ? qsTr("Distracted") : badge.focused ? qsTr("Focused") : qsTr("Neutral")
            font.family: "Figtree"
            font.bold: true
            font.pixelSize: 20
            color: badge.distracted ? "#F9D8D4" : badge.focused ? "#D9F7E4" : "#F4F0ED"
        }
    }
}
