import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// The themed pill-shaped forward button (used by the category organiser's
// bottom bar): `title` and a chevron, white on the theme's primary fill, with
// a soft shadow, a hairline border and an inner glow. It grows a little under
// the pointer and shrinks while pressed; while `isEnabled` is false it is
// drawn at 0.4 opacity and takes no clicks, hover or press. `activated` runs
// when the enabled button is clicked.
T.AbstractButton {
    id: control
    property string title
    property bool isEnabled: true
    readonly property bool isHovered: hover.hovered && isEnabled
    readonly property bool isPressed: pressed && isEnabled

    signal activated()

    text: title
    enabled: isEnabled
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (isEnabled) activated()
    onClicked: if (isEnabled) activated()

    implicitWidth: 36 + label.implicitWidth + 6 + chevron.width + 32
    implicitHeight: 44

    // Pressed wins over hover; a press springs, a hover eases out.
    function restingScale() { return isPressed ? 0.96 : (isHovered ? 1.02 : 1.0) }
    transformOrigin: Item.Center
    onIsPressedChanged: {
        hoverMotion.stop()
        pressMotion.to = restingScale()
        pressMotion.restart()
    }
    onIsHoveredChanged: {
        if (pressMotion.running) {
            pressMotion.to = restingScale()
            pressMotion.restart()
        } else {
            hoverMotion.to = restingScale()
            hoverMotion.restart()
        }
    }
    OmbrixSpring { id: pressMotion; target: control; property: "scale"; response: 0.3; dampingFraction: 0.8 }
    NumberAnimation { id: hoverMotion; target: control; property: "scale"; duration: 200; easing.type: Easing.OutQuad }

    HoverHandler {
        id: hover
        enabled: control.isEnabled
        cursorShape: Qt.PointingHandCursor
    }

    Item {
        id: face
        anchors.fill: parent
        opacity: control.isEnabled ? 1 : 0.4

        SoftShadow {
            anchors.fill: parent; anchors.margins: -margin
            cornerRadius: height / 2
            color: Qt.rgba(0, 0, 0, 0.06); blur: 4; offsetY: 2
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.primaryButtonFill
            antialiasing: true
        }
        // The hairline drawn inside the edge.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 0.25
            radius: height / 2
            color: "transparent"
            border.width: 0.5
            border.color: Theme.primaryButtonBorder
            antialiasing: true
        }
        InnerGlow {
            anchors.fill: parent
            color: Theme.primaryButtonInnerGlow
            cornerRadius: height / 2
            radius: 3
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 36
            spacing: 6
            Text {
                id: label
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                font.family: "Figtree"
                font.pixelSize: 14
                color: "white"
            }
            SymbolImage {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                color: "white"
                size: 12
            }
        }
    }

    // Shown while the keyboard focus is here.
    FocusRing {}
}
