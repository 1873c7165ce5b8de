import QtQuick
import QtQuick.Window
import Ombrix.Components
import Ombrix.Settings

// The alert of a start that cannot go on (the database cannot be opened),
// shown before any other window exists: a warning sign, the message, the
// explanation (selectable, so the error can be copied) and one button, in
// the desktop's appearance. The button, Return, Escape and closing the
// window all dismiss it.
Window {
    id: alert
    objectName: "startupAlert"
    property string message
    property string informativeText
    property string buttonTitle
    signal dismissed()

    title: message
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: Theme.panelSolid
    width: 460
    height: content.implicitHeight + 2 * content.y

    property bool done: false
    function dismiss() {
        if (done)
            return
        done = true
        dismissed()
    }
    onClosing: dismiss()

    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: alert.dismiss()
        Keys.onReturnPressed: alert.dismiss()
        Keys.onEnterPressed: alert.dismiss()
    }

    Column {
        id: content
        x: 24
        y: 24
        width: parent.width - 2 * x
        spacing: 14
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.message

        Row {
            width: parent.width
            spacing: 12
            SymbolImage {
                id: sign
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 26
                color: SettingsStyle.palette(Theme.isDark).destructive
            }
            Text {
                objectName: "alertMessage"
                textFormat: Text.PlainText
                width: parent.width - sign.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: alert.message
                wrapMode: Text.Wrap
                font.family: "Instrument Serif"
                font.pixelSize: 26
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        TextEdit {
            objectName: "alertInformativeText"
            visible: text.length > 0
            width: parent.width
            text: alert.informativeText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
            selectionColor: Theme.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            width: parent.width
            height: button.height + 6
            SettingsPrimaryButton {
                id: button
                objectName: "alertButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                title: alert.buttonTitle
                onTriggered: alert.dismiss()
            }
        }
    }
}
