import QtQuick
import Ombrix.Components

// The small square icon of the application or site a card names; the
// name's first letter on a quiet tile while none is known, and a transparent
// square when there is no name.
Item {
    id: root
    property alias primaryRaw: faviconModel.primaryRaw
    property alias secondaryRaw: faviconModel.secondaryRaw
    property alias primaryHost: faviconModel.primaryHost
    property alias secondaryHost: faviconModel.secondaryHost
    property alias fallbackRaw: faviconModel.fallbackRaw
    property alias backgroundColor: faviconModel.backgroundColor
    property real size: 16
    property real cornerRadius: 4
    readonly property bool hasImage: faviconModel.hasImage
    readonly property bool silhouette: faviconModel.silhouette

    width: size
    height: size

    FaviconImageModel {
        id: faviconModel
        isDark: Theme.isDark
        panelSolid: Theme.panelSolid
        tintColor: Theme.textPrimary
        cornerFraction: root.size > 0 ? root.cornerRadius / root.size : 0
    }

    Rectangle {
        anchors.fill: parent
        visible: faviconModel.monogram.length > 0
        radius: root.cornerRadius
        color: Theme.chipFill
        border.width: 0.5
        border.color: Theme.chipBorder
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: faviconModel.monogram
            font.family: "Figtree"
            font.pixelSize: Math.max(6, Math.round(root.size * 0.6))
            font.weight: Font.DemiBold
            color: Theme.textSecondary
        }
    }

    Image {
        anchors.fill: parent
        source: faviconModel.source
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
