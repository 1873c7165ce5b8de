import QtQuick
import Ombrix.Components

// The keyboard focus indicator: a ring just outside its control while the
// control has the focus from the keyboard (Tab, Shift+Tab), in the focus
// colour of the appearance. Put it inside the control; `shown` says when
// (a Qt Quick control's `visualFocus` by default, a field's activeFocus).
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item control: parent
    property bool shown: control && control.visualFocus === true
    property real cornerRadius: control ? Math.min(control.height / 2, 10) : 0
    property real gap: 2
    x: -gap - border.width
    y: -gap - border.width
    width: (control ? control.width : 0) + 2 * (gap + border.width)
    height: (control ? control.height : 0) + 2 * (gap + border.width)
    radius: cornerRadius + gap + border.width
    z: 1000
    visible: shown
    // Drawn whole, then scaled, while its control is scaled (a raised button
    // under the pointer): the software renderer's pieces of a rounded
    // rectangle part at a scale that is not whole.
    layer.enabled: visible && !!control && control.scale !== 1
    layer.smooth: true
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    Accessible.ignored: true
}
