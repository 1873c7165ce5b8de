import QtQuick
import Ombrix.Components
import Ombrix.ProviderSetup

// A command to run in a terminal, with a heading, a line of explanation and a
// button that copies it.
Column {
    id: view
    property string title
    property string subtitle
    property string command
    spacing: 12

    TerminalCommandCopier { id: copier }

    Text {
        textFormat: Text.PlainText
        text: view.title
        font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
        color: Qt.rgba(0, 0, 0, 0.9)
    }
    Text {
        textFormat: Text.PlainText
        text: view.subtitle
        font.family: "Figtree"; font.pixelSize: 14
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    Rectangle {
        width: view.width
        height: commandText.implicitHeight + 28
        radius: 8
        color: "#F8F9FA"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
        TextEdit {
            id: commandText
            x: 16
            y: 14
            width: parent.width - 16 - 16 - 120
            text: view.command
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "SF Mono"; font.pixelSize: 13
            color: Qt.rgba(0, 0, 0, 0.85)
            Accessible.role: Accessible.StaticText
            Accessible.name: view.command
        }
        SurfaceButton {
            id: copyButton
            objectName: "copyButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            text: copier.isCopied ? qsTr("Copied") : qsTr("Copy")
            fillColor: Qt.rgba(1, 1, 1, 0.93)
            foregroundColor: "black"
            borderColor: Qt.rgba(0, 0, 0, 0.12)
            cornerRadius: 6
            horizontalPadding: 14
            verticalPadding: 10
            showShadow: false
            onActivated: copier.copy(view.command, view.title)
            readonly property color tint: copier.isCopied ? Qt.rgba(0.34, 1.0, 0.45, 1) : Qt.rgba(0, 0, 0, 0.75)
            SymbolImage {
                name: copier.isCopied ? "checkmark" : "doc.on.doc"
                color: copyButton.tint
                size: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: copyButton.text
                color: copyButton.tint
                font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
