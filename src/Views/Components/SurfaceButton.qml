import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// The raised button: a label on a coloured surface with a border, an
// optional inner glow and layered shadows. Under the pointer it brightens,
// grows slightly and lifts a point; a click dips it for a moment and then
// runs `activated` (0.08 s after the click). Every colour comes from the
// caller: `fillColor` (the surface), `foregroundColor` (the label's text and
// symbols, shown at 0.85 of its opacity as `labelColor`) and `borderColor`.
// The label goes in as children, laid out in a row 10 apart.
T.AbstractButton {
    id: control
    default property alias labelContent: labelRow.data
    property color fillColor: "white"
    property color foregroundColor: "black"
    property color borderColor: "transparent"
    property real cornerRadius: 8
    horizontalPadding: 18
    verticalPadding: 12
    property real minWidth: 0
    property real fixedHeight: 0
    property bool showShadow: true
    property bool showOverlayStroke: false
    property bool isSecondaryStyle: false
    property color innerGlowColor: "transparent"
    readonly property bool isHovered: hover.hovered
    readonly property alias isPressedDip: dip.pressed
    // The label's colour at 0.85 of the foreground's own opacity.
    readonly property color labelColor: Qt.rgba(foregroundColor.r, foregroundColor.g, foregroundColor.b, foregroundColor.a * 0.85)

    signal activated()

    implicitWidth: Math.max(minWidth, labelRow.implicitWidth + 2 * horizontalPadding)
    implicitHeight: fixedHeight > 0 ? fixedHeight : labelRow.implicitHeight + 2 * verticalPadding
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    focusPolicy: Qt.StrongFocus

    QtObject {
        id: dip
        property bool pressed: false
    }
    // Every click runs the action once, 0.08 s after it, even when the
    // button is gone by then.
    Component {
        id: releaseStep
        Timer {
            interval: 80
            running: true
            onTriggered: {
                dip.pressed = false
                control.activated()
                destroy()
            }
        }
    }
    onClicked: {
        dip.pressed = true
        releaseStep.createObject(control)
    }

    readonly property bool motion: !Motion.reduceMotion
    transformOrigin: Item.Center
    scale: (isHovered && motion ? 1.02 : 1) * (dip.pressed && motion ? 0.985 : 1)
    transform: Translate { y: control.isHovered && control.motion ? -1 : 0 }
    Behavior on scale { OmbrixSpring { response: dip.pressed ? 0.26 : 0.22; dampingFraction: dip.pressed ? 0.75 : 0.85 } }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    // Secondary style: three fixed shadows; standard: two that deepen on hover.
    SoftShadow {
        anchors.fill: parent; anchors.margins: -margin
        cornerRadius: control.cornerRadius
        visible: control.isSecondaryStyle
        color: Qt.rgba(0, 0, 0, 0.30); blur: 6; offsetY: 2
    }
    SoftShadow {
        anchors.fill: parent; anchors.margins: -margin
        cornerRadius: control.cornerRadius
        visible: control.isSecondaryStyle
        color: Qt.rgba(0, 0, 0, 0.16); blur: 0.5; offsetY: 1
    }
    SoftShadow {
        anchors.fill: parent; anchors.margins: -margin
        cornerRadius: control.cornerRadius
        visible: control.isSecondaryStyle
        color: Qt.rgba(0, 0, 0, 0.25); blur: 0.25; offsetY: 0.5
    }
    SoftShadow {
        anchors.fill: parent; anchors.margins: -margin
        cornerRadius: control.cornerRadius
        visible: !control.isSecondaryStyle && control.showShadow
        color: Qt.rgba(0, 0, 0, control.isHovered ? 0.10 : 0.06)
        blur: control.isHovered ? 8 : 4
        offsetY: control.isHovered ? 4 : 2
    }
    SoftShadow {
        anchors.fill: parent; anchors.margins: -margin
        cornerRadius: control.cornerRadius
        visible: !control.isSecondaryStyle && control.showShadow
        color: Qt.rgba(0, 0, 0, control.isHovered ? 0.06 : 0.04)
        blur: control.isHovered ? 2 : 1
        offsetY: 1
    }

    // Qt Quick's software renderer draws a rounded rectangle in pieces (its
    // corners, edges and middle), which a scale that is not whole pulls
    // apart into hairline seams: while the button is grown or dipped, each
    // rounded rectangle is drawn whole first and then scaled.
    readonly property bool drawsScaled: scale !== 1

    Rectangle {
        id: surface
        anchors.fill: parent
        layer.enabled: control.drawsScaled
        layer.smooth: true
        radius: control.cornerRadius
        color: control.fillColor
        // The border: dark brown (secondary), a light overlay stroke, or the given colour.
        border.width: control.isSecondaryStyle || control.showOverlayStroke ? 1.5 : 1
        border.color: control.isSecondaryStyle ? Qt.rgba(0.25, 0.17, 0, 1)
                    : control.showOverlayStroke ? Qt.rgba(1, 1, 1, 0.17) : control.borderColor
    }
    InnerGlow {
        anchors.fill: parent
        visible: control.innerGlowColor.a > 0
        color: control.innerGlowColor
        cornerRadius: control.cornerRadius
        radius: 3
    }
    Row {
        id: labelRow
        anchors.centerIn: parent
        spacing: 10
    }
    // Hover brightens the whole button a little.
    Rectangle {
        anchors.fill: parent
        layer.enabled: control.drawsScaled
        layer.smooth: true
        radius: control.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.02)
        visible: control.isHovered
    }

    // Shown while the keyboard focus is here.
    FocusRing { cornerRadius: control.cornerRadius }
}
