import QtQuick
import Ombrix.Components

// The small square icon of the application or site a card names; a
// transparent square while none is known.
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
    // A picture beside a card's own text: nothing for a screen reader.
    Accessible.ignored: true

    FaviconImageModel {
        id: faviconModel
        isDark: Theme.isDark
        panelSolid: Theme.panelSolid
        tintColor: Theme.textPrimary
        cornerFraction: root.size > 0 ? root.cornerRadius / root.size : 0
    }

    Image {
        anchors.fill: parent
        source: faviconModel.source
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
