import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A sheet over the window drawn as the application draws its panels, in the
// window's appearance: a dimmed backdrop, a rounded card with a heading, the
// sheet's own content below it, and its buttons along the bottom, right-aligned.
// It takes the keyboard focus while open, its last button first (Return
// presses it, Tab walks the buttons); Escape closes it.
Popup {
    id: sheet
    property string heading
    default property alias body: bodyColumn.data
    property alias buttons: buttonRow.data

    anchors.centerIn: Overlay.overlay
    width: 460
    modal: true
    dim: true
    padding: 24
    closePolicy: Popup.CloseOnEscape
    focus: true
    onOpened: {
        for (let i = buttonRow.children.length - 1; i >= 0; --i) {
            const button = buttonRow.children[i]
            if (button.visible && button.enabled) {
                KeyboardFocus.handOver(button)
                return
            }
        }
    }
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.25) }

    background: Rectangle {
        radius: 14
        color: Theme.panelSolid
        border.width: 1
        border.color: Theme.segmentTrackBorder
    }

    contentItem: Column {
        spacing: 16
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.heading
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: sheet.heading
            wrapMode: Text.Wrap
            font.family: "Instrument Serif"
            font.pixelSize: 26
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            id: bodyColumn
            width: parent.width
            spacing: 8
        }
        Row {
            id: buttonRow
            anchors.right: parent.right
            spacing: 10
        }
    }
}
