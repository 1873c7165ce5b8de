import QtQuick
import Ombrix.Components

// The peach forward button of the onboarding steps: the shared surface
// button with the onboarding palette and a Figtree label. While `canProceed`
// is false it is drawn at 0.4 opacity and takes no clicks; the change fades
// over 0.2 s. Connect to `activated` (it runs 0.08 s after the click).
SurfaceButton {
    id: button
    property bool canProceed: true
    property int labelWeight: Font.Medium
    property real labelSize: 16

    fillColor: "#FF9F6F"
    foregroundColor: "white"
    borderColor: "#F4C8B1"
    innerGlowColor: Qt.rgba(1, 220 / 255, 203 / 255, 0.9)
    cornerRadius: 200
    horizontalPadding: 59
    verticalPadding: 18
    minWidth: 234
    showOverlayStroke: false

    enabled: canProceed
    opacity: canProceed ? 1 : 0.4
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    Text {
        textFormat: Text.PlainText
        text: button.text
        font.family: "Figtree"
        font.pixelSize: button.labelSize
        font.weight: button.labelWeight
        color: button.labelColor
    }
}
