import QtQuick
import Ombrix.Components

// The wizard's orange pill button, with an optional symbol before its label.
SurfaceButton {
    id: button
    property string title
    property string systemImage
    text: title
    fillColor: "#FF9F6F"
    foregroundColor: "white"
    borderColor: "#F4C8B1"
    cornerRadius: 200
    horizontalPadding: 24
    innerGlowColor: Qt.rgba(1, 0.863, 0.796, 0.9)

    SymbolImage {
        visible: button.systemImage.length > 0
        name: button.systemImage
        color: button.labelColor
        size: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        textFormat: Text.PlainText
        text: button.title
        color: button.labelColor
        font.family: "Figtree"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        anchors.verticalCenter: parent.verticalCenter
    }
}
