import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The Chat tab as a plain column of the conversation (questions as plain
// text, answers rendered) over a composer. The full tab replaces it.
Item {
    id: root
    property var model

    Flickable {
        id: transcript
        objectName: "chatTranscript"
        anchors.fill: parent
        anchors.bottomMargin: composer.height + 24
        contentWidth: width
        contentHeight: column.height + 32
        clip: true
        onContentHeightChanged: if (contentHeight > height) contentY = contentHeight - height
        Column {
            id: column
            x: 24
            y: 16
            width: transcript.width - 48
            spacing: 14
            Repeater {
                model: root.model ? root.model.messages : []
                delegate: Loader {
                    required property var modelData
                    width: column.width
                    sourceComponent: modelData.isAssistant ? answer : question
                    property var message: modelData
                }
            }
        }
    }
    Component {
        id: question
        Text {
            width: parent ? parent.width : 0
            horizontalAlignment: Text.AlignRight
            text: parent ? parent.message.content : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Theme.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Component {
        id: answer
        ChatAnswerView {
            width: parent ? parent.width : 0
            text: parent ? parent.message.content : ""
        }
    }

    Row {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8
        height: 36
        TextField {
            id: field
            width: parent.width - sendButton.width - 8
            height: parent.height
            placeholderText: "Ask about your Ombrix data..."
            font.family: "Figtree"
            font.pixelSize: 13
            Accessible.name: "Ask about your Ombrix data..."
            onAccepted: sendButton.send()
        }
        Button {
            id: sendButton
            height: parent.height
            text: "Send"
            enabled: !!root.model && !root.model.isProcessing && field.text.trim().length > 0
            Accessible.name: "Send"
            Accessible.onPressAction: send()
            function send() {
                if (!enabled)
                    return
                root.model.send(field.text)
                field.text = ""
            }
            onClicked: send()
        }
    }
}
