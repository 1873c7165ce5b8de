import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// The key field: a masked entry (shown in clear on demand) with a mark that
// judges the key once it has been edited, and a note on where it is kept.
// The host owns the text: every edit goes out through `edited` and comes
// back, cleaned, through `apiKey`.
Column {
    id: view
    property string apiKey
    property string title
    property string subtitle
    property string placeholder
    // "none", "valid", "invalid" or "short" (long enough to look like a key,
    // too short to continue with) for a key (the host's rule).
    property var validate: function(key) { return "none" }
    // The line under the field saying what is wrong with the key, if anything (the host's rule).
    property var describe: function(key) { return "" }
    signal edited(string text)
    property bool showPassword: false
    property string validationState: "none"
    readonly property color green: Qt.rgba(0.34, 1.0, 0.45, 1)
    readonly property color borderColor: !field.activeFocus ? Qt.rgba(0, 0, 0, 0.1)
        : validationState === "valid" ? Qt.rgba(0.34, 1.0, 0.45, 0.6)
        : validationState === "invalid" || validationState === "short" ? Qt.rgba(0.914, 0.082, 0.082, 0.6)
        : Qt.rgba(1.0, 0.42, 0.02, 0.6)
    spacing: 16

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
    Column {
        spacing: 8
        width: view.width
        Rectangle {
            id: box
            width: parent.width
            height: 48
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.8)
            border.color: view.borderColor
            border.width: field.activeFocus ? 2 : 1
            Row {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12
                C.TextField {
                    id: field
                    objectName: "apiKeyField"
                    width: parent.width - eye.width - (mark.visible ? mark.width + 12 : 0) - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.apiKey
                    placeholderText: view.placeholder
                    echoMode: view.showPassword ? TextInput.Normal : TextInput.Password
                    font.family: "SF Mono"
                    font.pixelSize: 13
                    color: "#333333"
                    background: Item {}
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("API key")
                    property string accessibleName: qsTr("API key")
                    Accessible.passwordEdit: !view.showPassword
                    // Typing, pasting and assistive technology all arrive here;
                    // the cleaned key comes back through the binding.
                    onTextChanged: {
                        if (text === view.apiKey)
                            return
                        view.edited(text)
                        if (text !== view.apiKey)
                            text = Qt.binding(function() { return view.apiKey })
                        view.validationState = view.validate(view.apiKey)
                    }
                }
                C.AbstractButton {
                    id: eye
                    width: 22; height: 22
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.Button
                    Accessible.name: view.showPassword ? qsTr("Hide API key") : qsTr("Show API key")
                    Accessible.onPressAction: view.showPassword = !view.showPassword
                    onClicked: view.showPassword = !view.showPassword
                    contentItem: SymbolImage {
                        name: view.showPassword ? "eye.slash" : "eye"
                        color: Qt.rgba(0, 0, 0, 0.4)
                        size: 14
                    }
                    background: Item {}
                    PointingHandCursor {}
                }
                SymbolImage {
                    id: mark
                    visible: view.validationState !== "none"
                    anchors.verticalCenter: parent.verticalCenter
                    name: view.validationState === "valid" ? "checkmark.circle.fill" : "xmark.circle.fill"
                    color: view.validationState === "valid" ? view.green : "#E91515"
                    size: 16
                    scale: visible ? 1 : 0
                    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                }
            }
        }
        Text {
            objectName: "apiKeyHint"
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: view.validationState === "none" || view.validationState === "valid" ? "" : view.describe(view.apiKey)
            font.family: "Figtree"; font.pixelSize: 12
            color: "#E91515"
        }
    }
    Row {
        spacing: 4
        SymbolImage {
            name: "lock.shield.fill"
            color: Qt.rgba(0.34, 1.0, 0.45, 0.7)
            size: 12
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: qsTr("Your API key is encrypted and stored in your system keyring - never uploaded anywhere")
            font.family: "Figtree"; font.pixelSize: 12
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }
}
