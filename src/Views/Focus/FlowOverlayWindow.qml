import QtQuick
import QtQuick.Window

// The floating focus overlay: a see-through, frameless window over every
// other window that never takes the keyboard focus.
Window {
    id: window
    property var overlay: null
    title: "Ombrix Flow"
    width: 680
    height: 440
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    // The parts that take the pointer, for the window system's input region.
    readonly property var inputRects: view.inputRects

    FlowOverlayView {
        id: view
        overlay: window.overlay
    }
}
