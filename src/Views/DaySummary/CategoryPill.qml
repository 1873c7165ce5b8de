import QtQuick
import Ombrix.Components

// A selectable category chip: the category's colour dot and name. Its look
// follows `isSelected` only; a click reports `tapped`.
PressScaleButton {
    id: pill
    property string name
    property color dotColor: "gray"
    property bool isSelected: false
    property bool isIdle: false
    signal tapped()

    text: name
    Accessible.checkable: true
    Accessible.checked: isSelected
    onClicked: tapped()

    contentItem: Rectangle {
        implicitWidth: row.implicitWidth + 12
        implicitHeight: row.implicitHeight + 8
        radius: 6
        color: pill.isSelected ? Theme.controlFill : Theme.chipFill
        border.width: 0.75
        border.color: pill.isSelected ? Theme.controlBorder : Theme.chipBorder
        Row {
            id: row
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Rectangle {
                width: 8
                height: 8
                radius: 4
                color: pill.dotColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: pill.name
                font.family: "Figtree"
                font.pixelSize: 10
                font.weight: Font.Medium
                color: pill.isSelected ? Theme.controlText : Theme.chipText
            }
        }
    }
}
