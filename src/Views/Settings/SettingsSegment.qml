import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// One segment of a segmented picker, checked while selected, as
// PressScaleButton says.
T.AbstractButton {
    id: control
    property string title
    property bool selected: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal triggered()

    implicitHeight: 26
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    checked: selected
    Accessible.onPressAction: control.triggered()
    onClicked: triggered()
    background: Rectangle {
        radius: 6
        color: control.selected ? control.style.primaryButtonFill : control.style.subtleFill
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.title
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.selected ? "white" : control.style.text
        font.family: "Figtree"
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
