import QtQuick
import QtQuick.Controls

// The release-notes sheet: a dimmed backdrop with the note over it.
Popup {
    id: sheet
    property var note: ({})
    signal closeRequested()

    anchors.centerIn: Overlay.overlay
    width: 460
    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.4) }
    onClosed: closeRequested()

    contentItem: Column {
        spacing: 10
        Label {
            textFormat: Text.PlainText
            text: sheet.note.title || ""
            font.pixelSize: 22
            wrapMode: Text.WordWrap
            width: parent.width
        }
        Label {
            textFormat: Text.PlainText
            text: qsTr("Version %1").arg(sheet.note.version || "")
            opacity: 0.7
        }
        Repeater {
            model: sheet.note.highlights || []
            Label {
                textFormat: Text.PlainText
                required property string modelData
                text: "• " + modelData
                wrapMode: Text.WordWrap
                width: parent.width
            }
        }
        Button {
            text: qsTr("Close")
            onClicked: sheet.close()
        }
    }
}
