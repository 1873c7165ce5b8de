import QtQuick
import Ombrix.Components

// A plain text (or symbol) button of the inspector: its label, or its
// tooltip when it shows only a symbol, is its accessible name.
Rectangle {
    id: button
    property string text
    // A symbol shown before the text (or alone), turned by `symbolRotation`.
    property string symbol: ""
    property real symbolRotation: 0
    property string accessibleName: text
    property color textColor: "#333333"
    property int fontSize: 12
    property bool enabledState: true
    signal activated()

    implicitWidth: content.implicitWidth + 24
    implicitHeight: 28
    radius: height / 2
    opacity: enabledState ? 1 : 0.6
    scale: hover.containsMouse && enabledState ? 1.02 : 1
    Behavior on scale { NumberAnimation { duration: 150 } }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        SymbolImage {
            visible: button.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: button.fontSize + 2
            color: button.textColor
            rotation: button.symbolRotation
        }
    Text {
        id: label
        textFormat: Text.PlainText
        visible: text.length > 0
        anchors.verticalCenter: parent.verticalCenter
        text: button.text
        color: button.textColor
        font.family: "Figtree"
        font.pixelSize: button.fontSize
        font.weight: Font.Medium
    }
    }
    // A press takes the keyboard focus (Tab goes on from here), without the
    // ring that keyboard focus draws.
    property bool focusFromPointer: false
    onActiveFocusChanged: if (!activeFocus) focusFromPointer = false
    MouseArea {
        id: hover
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabledState ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: {
            if (!button.activeFocus) {
                button.focusFromPointer = true
                button.forceActiveFocus(Qt.MouseFocusReason)
            }
        }
        onClicked: if (button.enabledState) button.activated()
    }
    // Reached with Tab; Space or Return presses it.
    activeFocusOnTab: true
    Keys.onSpacePressed: if (button.enabledState) button.activated()
    Keys.onReturnPressed: if (button.enabledState) button.activated()
    FocusRing { shown: button.activeFocus && !button.focusFromPointer; cornerRadius: button.radius }
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (button.enabledState) button.activated()
}
