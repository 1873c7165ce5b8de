import QtQuick
import Ombrix.Components

// The small square icon of the application or site a card names; a
// transparent square while none is known.
Item {
    id: root
    property alias primaryRaw: model.primaryRaw
    property alias secondaryRaw: model.secondaryRaw
    property alias primaryHost: model.primaryHost
    property alias secondaryHost: model.secondaryHost
    property alias fallbackRaw: model.fallbackRaw
    property alias backgroundColor: model.backgroundColor
    property real size: 16
    property real cornerRadius: 4
    readonly property bool hasImage: model.hasImage
    readonly property bool silhouette: model.silhouette

    width: size
    height: size

    FaviconImageModel {
        id: model
        isDark: Theme.isDark
        panelSolid: Theme.panelSolid
        tintColor: Theme.textPrimary
        cornerFraction: root.size > 0 ? root.cornerRadius / root.size : 0
    }

    Image {
        anchors.fill: parent
        source: model.source
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.ignored: true
    }
}
