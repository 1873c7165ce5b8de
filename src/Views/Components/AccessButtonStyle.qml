import QtQuick
import QtQuick.Templates as T

// The press style of the Daily access buttons and provider rows: the label
// is drawn at 0.85 opacity while held down, nothing else changes. Give it a
// `contentItem`; `Accessible.name` is its text.
T.AbstractButton {
    id: control
    implicitWidth: contentItem ? contentItem.implicitWidth + leftPadding + rightPadding : 0
    implicitHeight: contentItem ? contentItem.implicitHeight + topPadding + bottomPadding : 0
    padding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    Binding {
        target: control.contentItem
        property: "opacity"
        value: control.pressed ? 0.85 : 1
    }
}
