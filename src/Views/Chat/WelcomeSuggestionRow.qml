import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A suggested question of the welcome card: icon, up to two lines, arrow.
AbstractButton {
    id: row
    property var prompt
    readonly property bool hover: hovered && !Motion.reduceMotion
    focusPolicy: Qt.StrongFocus
    text: prompt ? prompt.text : ""
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    implicitHeight: Math.max(24, question.implicitHeight) + 20
    scale: hover ? 1.01 : 1
    transform: Translate { y: row.hover ? -1 : 0 }
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutQuint } }
    background: Rectangle {
        radius: 14
        color: row.hover ? Theme.controlFill : Theme.chipFill
        border.color: row.hover ? Theme.controlBorder : Theme.chipBorder
        border.width: 1
    }
    contentItem: Item {
        Rectangle {
            id: icon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 24; height: 24; radius: 12
            color: Theme.chatSoftAccentFill
            SymbolImage {
                anchors.centerIn: parent
                name: row.prompt ? row.prompt.icon : ""
                size: 11
                color: Theme.accentText
            }
        }
        Text {
            id: question
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: arrow.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: row.text
            font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        SymbolImage {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right"
            size: 9
            color: Theme.accentText
        }
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: 14 }
}
