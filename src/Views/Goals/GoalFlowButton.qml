import QtQuick
import Ombrix.Components

// The goal flow's buttons, 120 × 36: the primary one filled in the accent
// with its glow, the secondary one plain.
PressScaleButton {
    id: button
    property bool primary: true

    implicitWidth: 120
    implicitHeight: 36
    scale: hover.hovered && !Motion.reduceMotion ? 1.02 : 1
    Behavior on scale { OmbrixSpring { response: 0.24; dampingFraction: 0.82 } }

    contentItem: Item {
        implicitWidth: 120
        implicitHeight: 36
        readonly property real cornerRadius: Theme.stylePreviewAfter ? height / 2 : 6
        Rectangle {
            anchors.fill: parent
            radius: parent.cornerRadius
            color: button.primary ? Theme.primaryButtonFill : Theme.secondaryButtonFill
        }
        InnerGlow {
            visible: button.primary
            anchors.fill: parent
            color: Theme.primaryButtonInnerGlow
            cornerRadius: parent.cornerRadius
            radius: 3
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.cornerRadius
            color: "transparent"
            border.width: 0.75
            border.color: button.primary ? Theme.primaryButtonBorder : Theme.secondaryButtonBorder
        }
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.text
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: button.primary ? Theme.primaryButtonText : Theme.secondaryButtonText
        }
    }

    PointingHandCursor { id: hover }
}
