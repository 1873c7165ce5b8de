import QtQuick
import Ombrix.Components

// One of the Support tab's contact buttons: a symbol and a title on the
// secondary surface.
SurfaceButton {
    id: button
    property string title
    property string symbol
    text: title
    fillColor: Theme.secondaryButtonFill
    foregroundColor: Theme.textPrimary
    cornerRadius: 14
    horizontalPadding: 18
    verticalPadding: 11
    showShadow: true
    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: button.symbol
        size: 15
        color: button.labelColor
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: button.title
        font.family: "Figtree"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: button.labelColor
    }
    PointingHandCursor {}
}
