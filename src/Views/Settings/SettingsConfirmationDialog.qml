import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// A question over the settings window before an action that deletes: its
// title, its message, then "Cancel" and the button that confirms, on the
// right. It takes the keyboard as it shows, on "Cancel" (on the confirming
// button when it asks for no choice), so that a screen reader reads the
// question as the focus enters it: its title (the dialog's name), then its
// message (the dialog's description). Tab and Shift+Tab stay on its buttons,
// and no key reaches the page behind. Escape closes it alone, as "Cancel"
// does; once it has gone the keyboard goes back to the control that had it.
// Hosts bind `visible` and react to `confirmed()`, `cancelled()` and the
// popup's own `closed()`. It is drawn in the appearance it is given (the
// window's), whatever palette the window hands down: the stock fill and
// title, the message and both buttons in the same appearance, light or dark.
// The confirming button of a question before a delete (`destructive`) is
// filled in the destructive colour.
C.Dialog {
    id: dialog
    property string message
    property string confirmTitle
    property bool cancellable: true
    property bool destructive: false
    property bool dark: Theme.isDark
    readonly property var theme: Theme.palette(dark)
    signal confirmed()
    signal cancelled()

    // What the stock dialog draws with: its fill, its title, its border.
    palette.window: theme.panelSolid
    palette.windowText: theme.textPrimary
    palette.mid: theme.textSecondary

    parent: C.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 380
    closePolicy: C.Popup.CloseOnEscape
    // The message is the description of the popup's own node, which a
    // screen reader reads by the title as the focus enters it (the dialog's
    // attached Accessible does not reach that node).
    Binding {
        target: dialog.contentItem.parent ? dialog.contentItem.parent.Accessible : null
        property: "description"
        value: dialog.message
    }
    contentItem: Text {
        objectName: "message"
        textFormat: Text.PlainText
        text: dialog.message
        visible: text.length > 0
        wrapMode: Text.WordWrap
        color: dialog.palette.windowText
        font.family: "Figtree"
        font.pixelSize: 13
        // Read as the dialog's description.
        Accessible.ignored: true
    }
    footer: Row {
        id: buttons
        spacing: 8
        padding: 12
        layoutDirection: Qt.RightToLeft
        SettingsPrimaryButton {
            id: confirmButton
            objectName: "confirmButton"
            dark: dialog.dark
            fill: SettingsStyle.questionButtonFill(dialog.destructive, dialog.dark)
            title: dialog.confirmTitle
            onTriggered: dialog.confirmed()
        }
        SettingsSecondaryButton {
            id: cancelButton
            objectName: "cancelButton"
            dark: dialog.dark
            visible: dialog.cancellable
            title: qsTr("Cancel")
            onTriggered: dialog.cancelled()
        }
        // While open: once it starts to close, the keyboard goes back to the
        // control that had it, ahead of whatever the window does with the
        // focus the closing popup lets go of.
        FocusHandOff {
            visible: false
            active: dialog.opened
            scope: buttons
            initial: dialog.cancellable ? cancelButton : confirmButton
            modal: true
        }
    }
}
