import QtQuick
import QtQuick.Controls
import Ombrix.Components

// One provider of the composer's toggle: selected, plain or (no runtime)
// disabled, in the colours the model names. The selected one is checked for a
// screen reader: the button's own state, which Qt Quick hands to its
// accessible node (it replaces an `Accessible.checked` set here as the
// button completes). Not checkable, so that a press leaves the choice to the
// model, which may ask first.
AbstractButton {
    id: button
    property var pill: ({})
    enabled: !!pill.isEnabled
    focusPolicy: Qt.StrongFocus
    text: pill.title || ""
    Accessible.role: Accessible.Button
    Accessible.name: text
    checked: !!pill.isSelected
    Accessible.onPressAction: if (enabled) clicked()
    leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
    background: Rectangle {
        radius: 8
        color: button.pill.fillRole ? Theme[button.pill.fillRole] : "transparent"
        border.color: Theme[button.pill.borderRole || "inputBorder"]
        border.width: 1
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
        color: Theme[button.pill.textRole || "textMuted"]
    }
    PointingHandCursor { enabled: button.enabled }
    FocusRing { cornerRadius: 8 }
}
