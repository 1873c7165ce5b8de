import QtQuick
import Ombrix.Components

// A rounded action button of the Daily page (copy, regenerate, continue).
PressScaleButton {
    id: button
    property bool primary: false
    property real minimumLabelWidth: 0
    implicitHeight: 36
    Accessible.name: text
    contentItem: Rectangle {
        implicitWidth: Math.max(label.implicitWidth, button.minimumLabelWidth) + 32
        implicitHeight: 36
        radius: 18
        color: button.primary ? Theme.primaryButtonFill : Theme.secondaryButtonFill
        border.color: button.primary ? "transparent" : Theme.secondaryButtonBorder
        border.width: 1
        opacity: button.enabled ? 1 : 0.5
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.text
            font.family: "Figtree"
            font.weight: Font.Medium
            font.pixelSize: 14
            color: button.primary ? Theme.primaryButtonText : Theme.secondaryButtonText
        }
    }
}
