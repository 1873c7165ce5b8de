import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A small text button of the chat's panels and dialogs.
AbstractButton {
    id: button
    property color textColor: destructive ? "#C62828" : Theme.textSecondary
    property bool destructive: false
    property int fontSize: 12
    property bool bordered: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: label.implicitWidth + (bordered ? 20 : 0)
    implicitHeight: label.implicitHeight + (bordered ? 12 : 0)
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    background: Rectangle {
        visible: button.bordered
        radius: 8
        color: Theme.controlFill
        border.color: Theme.controlBorder
        border.width: 1
    }
    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: "Figtree"; font.pixelSize: button.fontSize; font.weight: Font.Bold
        color: button.textColor
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: 8 }
}
