import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// A link-styled settings button: the title, then the symbol, in ink.
T.AbstractButton {
    id: control
    property string title
    property string systemImage
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal triggered()

    text: title
    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.onPressAction: control.triggered()
    onClicked: triggered()

    contentItem: Row {
        id: label
        spacing: 5
        Text {
            textFormat: Text.PlainText
            text: control.title
            color: control.style.ink
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolImage {
            visible: control.systemImage.length > 0
            name: control.systemImage
            color: control.style.ink
            size: 11
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
