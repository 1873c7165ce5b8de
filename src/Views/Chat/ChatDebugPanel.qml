import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The chat engine's debug log, oldest first, with copy and clear.
ChatSidePanel {
    id: panel
    property var chat: chatView
    objectName: "chatDebugPanel"
    width: 350
    title: qsTr("Debug Log")
    headerItems: [
        ChatIconButton {
            symbol: "doc.on.doc"
            symbolSize: 11
            helpText: qsTr("Copy all")
            onClicked: panel.chat.copyDebugLog()
        },
        ChatIconButton {
            symbol: "trash"
            symbolSize: 11
            helpText: qsTr("Clear log")
            onClicked: panel.chat.clearDebugLog()
        }
    ]

    ListView {
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        spacing: 8
        model: panel.chat.debugEntries
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property var modelData
            width: ListView.view.width
            height: entry.height + 16
            radius: 6
            color: Theme.chatCodeFill
            border.color: Qt.rgba(Qt.color(modelData.color).r, Qt.color(modelData.color).g, Qt.color(modelData.color).b, 0.3)
            border.width: 1
            Column {
                id: entry
                x: 8; y: 8
                width: parent.width - 16
                spacing: 4
                Item {
                    width: parent.width
                    height: label.implicitHeight
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: modelData.label
                        font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.Bold
                        color: modelData.color
                    }
                    Text {
                        anchors.right: parent.right
                        textFormat: Text.PlainText
                        text: modelData.time
                        font.family: "Figtree"; font.pixelSize: 9
                        color: Theme.textMuted
                    }
                }
                Flickable {
                    width: parent.width
                    height: Math.min(content.implicitHeight, 150)
                    contentWidth: content.implicitWidth
                    contentHeight: content.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true
                    TextEdit {
                        id: content
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        text: modelData.content
                        font.family: "monospace"; font.pixelSize: 10
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }
}
