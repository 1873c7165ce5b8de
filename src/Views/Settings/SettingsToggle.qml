import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// The settings switch, drawn at 0.72 of a standard switch about its trailing
// edge. `toggled(on)` reports a click; the owner writes the value.
T.Switch {
    id: control
    property bool isOn: false
    property string accessibleName
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal toggled(bool on)

    checked: isOn
    implicitWidth: 38 * 0.72
    implicitHeight: 22 * 0.72
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName
    Accessible.checkable: true
    Accessible.checked: isOn
    Accessible.onPressAction: control.toggled(!control.isOn)
    Accessible.onToggleAction: control.toggled(!control.isOn)
    onClicked: {
        const on = checked
        checked = Qt.binding(function() { return control.isOn })
        toggled(on)
    }

    indicator: Rectangle {
        width: control.width
        height: control.height
        radius: height / 2
        color: control.isOn ? control.style.primaryButtonFill : control.style.divider
        border.color: control.style.editorBorder
        border.width: control.isOn ? 0 : 1
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.isOn ? parent.width - width - 2 : 2
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.08)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
