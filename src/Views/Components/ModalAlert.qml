import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// An alert over the window: its title, its message and OK. It takes the
// keyboard as it shows, on OK, so that a screen reader reads the alert as
// the focus enters it: its title (the alert's name), then its message (the
// alert's description), then OK. Tab and Shift+Tab stay on OK, and no key
// reaches what is behind. Return, Space or Escape close it, as a click on OK
// or beside it does, and only it; once it has gone the keyboard goes back to
// the control that had it. Hosts open it and react to `closed()`.
C.Popup {
    id: alert
    property string title
    property string message
    property color borderColor: Qt.rgba(0, 0, 0, 0.1)
    property int messageSize: 13
    property color messageColor: "#333333"

    modal: true
    anchors.centerIn: parent
    width: 360
    padding: 20
    closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
    background: Rectangle { radius: 12; color: "white"; border.color: alert.borderColor }
    // Shown only with its popup: the popup's content outlives it as what
    // opened it goes, and content left visible would come to show, alert
    // role and all, for a screen reader.
    contentItem: Column {
        visible: alert.visible
        spacing: 12
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: alert.message
        Text {
            objectName: "alertTitle"
            width: alert.availableWidth
            textFormat: Text.PlainText
            text: alert.title
            font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
            color: "#333333"
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // Read as the alert's description: a screen reader would read it
        // once more as a label of the popup's own dialog.
        Text {
            objectName: "alertMessage"
            width: alert.availableWidth
            textFormat: Text.PlainText
            text: alert.message
            font.family: "Figtree"; font.pixelSize: alert.messageSize
            color: alert.messageColor
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
        C.Button {
            id: okButton
            objectName: "alertOKButton"
            anchors.right: parent.right
            text: qsTr("OK")
            Accessible.name: text
            // A stock button takes no press from a screen reader.
            Accessible.onPressAction: alert.close()
            onClicked: alert.close()
            FocusRing { cornerRadius: 3 }
        }
        // While open: once it starts to close, the keyboard goes back to the
        // control that had it, ahead of whatever the window does with the
        // focus the closing popup lets go of.
        FocusHandOff {
            visible: false
            active: alert.opened
            scope: alert.contentItem
            initial: okButton
            modal: true
        }
    }
}
