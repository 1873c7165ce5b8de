import QtQuick

// The change against the previous week: "+ 45m" on a green pill, "- 45m" on
// an orange one, a neutral change in grey without a pill.
Rectangle {
    id: root
    property var change: null
    property real fontSize: 12
    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: change ? change.fill : "transparent"
    Text {
        id: label
        anchors.centerIn: parent
        text: root.change ? root.change.text : ""
        textFormat: Text.PlainText
        maximumLineCount: 1
        font.family: "monospace"
        font.pixelSize: root.fontSize
        color: root.change ? root.change.color : "transparent"
    }
}
