import QtQuick
import Ombrix.Components

// "Install Node.js": the Node.js project's download page, in the browser.
Text {
    id: link
    property var model
    objectName: "agentsInstallNode"
    textFormat: Text.PlainText
    text: qsTr("Install Node.js")
    font.family: "Figtree"
    font.pixelSize: 13
    font.underline: hover.hovered
    color: Theme.accent
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.model.openNodeDownload()
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: link.model.openNodeDownload() }
}
