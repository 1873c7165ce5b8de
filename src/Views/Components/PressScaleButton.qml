import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// A push button with no chrome of its own whose label shrinks about its
// centre while held down. Give it a `contentItem`; `Accessible.name` is its text.
// A chosen or on state is the button's own `checked`, bound to its owner's
// state: Qt Quick hands it to the button's accessible node as the button
// completes, replacing an `Accessible.checked` set on it. The button stays
// not checkable, so that a press leaves the state to its owner and the node
// keeps its role (a checkable button reads as a check box).
T.AbstractButton {
    id: control
    property bool pressScaleEnabled: true
    property real pressedScale: 0.97
    property real response: 0.24
    property real dampingFraction: 0.82
    // The corners of the focus ring (a round button rounds it fully).
    property real focusCornerRadius: Math.min(height / 2, 10)

    implicitWidth: contentItem ? contentItem.implicitWidth + leftPadding + rightPadding : 0
    implicitHeight: contentItem ? contentItem.implicitHeight + topPadding + bottomPadding : 0
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()

    // The label scales; the button's own frame (and its neighbours) stay put.
    readonly property real labelScale: pressScaleEnabled && pressed ? pressedScale : 1
    onLabelScaleChanged: {
        pressSpring.to = labelScale
        pressSpring.restart()
    }
    OmbrixSpring {
        id: pressSpring
        target: control.contentItem
        property: "scale"
        response: control.response
        dampingFraction: control.dampingFraction
    }
    Binding {
        target: control.contentItem
        property: "transformOrigin"
        value: Item.Center
    }

    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing { cornerRadius: control.focusCornerRadius }
}
