import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A 22 pt round symbol button of an answer's footer: filled and ringed while
// hovered (or selected), slightly larger under the pointer. Checked while
// selected, as PressScaleButton says.
AbstractButton {
    id: button
    property string symbol
    property real symbolRotation: 0
    property bool selected: false
    property string accessibleName
    implicitWidth: 22
    implicitHeight: 22
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    checked: selected
    Accessible.onPressAction: clicked()
    scale: hovered ? 1.02 : 1
    Behavior on scale { NumberAnimation { duration: 140 } }
    background: Rectangle {
        radius: width / 2
        color: button.hovered || button.selected ? Theme.summaryCardFill : "transparent"
        border.color: Theme.summaryCardBorder
        border.width: button.hovered || button.selected ? 1 : 0
        Behavior on color { ColorAnimation { duration: Motion.reduceMotion ? 10 : 140 } }
    }
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            size: 11
            rotation: button.symbolRotation
            color: button.selected ? Theme.accentText : Theme.textMuted
        }
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: button.height / 2 }
}
