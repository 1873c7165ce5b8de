import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// A tab's button in the settings sidebar: its title, in the text colour when
// selected and the secondary colour otherwise; it shrinks a little while held.
T.AbstractButton {
    id: control
    property string title
    property bool selected: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal triggered()

    text: title
    padding: 0
    implicitHeight: label.implicitHeight + 16
    Accessible.role: Accessible.PageTab
    Accessible.name: title
    Accessible.selected: selected
    Accessible.onPressAction: control.triggered()
    onClicked: triggered()

    contentItem: Item {
        scale: control.pressed ? 0.98 : 1
        Behavior on scale { OmbrixSpring { response: 0.25; dampingFraction: 0.7 } }
        Text {
            id: label
            textFormat: Text.PlainText
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20
            text: control.title
            color: control.selected ? control.style.text : control.style.secondary
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
    background: null
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
