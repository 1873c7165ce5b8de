import QtQuick
import QtQuick.Window

// Reports the size of the window it sits in: once when it enters a window
// and again after each resize of that window.
Item {
    id: reader
    signal sizeReported(size windowSize)
    width: 0
    height: 0
    readonly property var hostWindow: Window.window
    readonly property size windowSize: Qt.size(Window.width, Window.height)
    onHostWindowChanged: report()
    onWindowSizeChanged: report()
    Component.onCompleted: report()
    function report() {
        if (hostWindow)
            sizeReported(windowSize)
    }
}
