import QtQuick
import QtQuick.Window

// Reports the size of the window it sits in: once when it enters a window
// and again after each resize of that window.
Item {
    id: reader
    signal sizeReported(size windowSize)
    width: 0
    height: 0
    visible: false
    readonly property var hostWindow: Window.window
    onHostWindowChanged: report()
    Connections {
        target: reader.hostWindow
        ignoreUnknownSignals: true
        function onWidthChanged() { reader.report() }
        function onHeightChanged() { reader.report() }
    }
    function report() {
        if (hostWindow && hostWindow.contentItem)
            sizeReported(Qt.size(hostWindow.contentItem.width, hostWindow.contentItem.height))
    }
}
