import QtQuick
import Ombrix.Components

// The recording pause pill: "Pause" while recording runs, four pause lengths
// in its menu, "Resume" with the time left beside it while paused.
Row {
    id: root
    property var pill: pausePill
    readonly property bool paused: pill.phase === "paused"
    readonly property bool menuOpen: pill.phase === "menu"
    height: 32
    spacing: pill.isStatusPresented ? 10 : 0
    // Escape closes the open menu (from the capsule or a chip).
    Keys.onEscapePressed: event => { event.accepted = root.pill.dismissMenu() }

    Text {
        id: status
        objectName: "pauseStatus"
        textFormat: Text.PlainText
        visible: root.pill.isStatusPresented
        anchors.verticalCenter: parent.verticalCenter
        text: root.pill.statusText
        font.family: "Figtree"
        font.weight: Font.Medium
        font.pixelSize: 12
        font.letterSpacing: -0.36
        color: Theme.accent
        opacity: root.pill.isStatusShown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Item {
        id: capsule
        objectName: "pausePill"
        width: root.pill.pillWidth
        height: 32
        Behavior on width { OmbrixSpring { response: 0.5; dampingFraction: 0.8 } }
        scale: hover.hovered && root.pill.phase === "idle" ? 1.02 : 1
        Behavior on scale { OmbrixSpring { response: 0.2; dampingFraction: 1.0 } }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Theme.controlFill
            opacity: root.paused ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            opacity: root.paused ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            gradient: Gradient {
                GradientStop { position: 0; color: "#FFB69B" }
                GradientStop { position: 0.495; color: "#FF9147" }
                GradientStop { position: 0.76; color: "#FF8D40" }
                GradientStop { position: 1; color: "#FFA482" }
            }
        }
        InnerGlow {
            anchors.fill: parent
            cornerRadius: height / 2
            radius: 3
            color: Theme.controlInnerGlow
            opacity: root.paused ? 0 : 1
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 0.75
            border.color: root.paused ? "#FFE1C9" : Theme.controlBorder
        }

        // The whole capsule takes clicks; the chips above it take their own.
        PressScaleButton {
            anchors.fill: parent
            text: root.pill.accessibleName
            pressScaleEnabled: !root.menuOpen
            onClicked: root.pill.tap()
            contentItem: Item {}
        }

        Row {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            opacity: root.paused ? 0 : 1
            visible: opacity > 0.001
            Behavior on opacity { NumberAnimation { duration: 200 } }
            Row {
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                Canvas {
                    width: 12
                    height: 12
                    anchors.verticalCenter: parent.verticalCenter
                    property color fillColor: Theme.controlText
                    onFillColorChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = fillColor
                        ctx.fillRect(3, 2.5, 2, 7)
                        ctx.fillRect(7, 2.5, 2, 7)
                    }
                }
                Text {
                    text: qsTr("Pause")
                    font.family: "Figtree"
                    font.weight: Font.Medium
                    font.pixelSize: 12
                    color: Theme.controlText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Row {
                id: chipRow
                leftPadding: 8
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                visible: root.menuOpen || chipsFade.running
                opacity: root.menuOpen ? 1 : 0
                Behavior on opacity { NumberAnimation { id: chipsFade; duration: 200 } }
                Repeater {
                    model: root.pill.chips
                    delegate: PressScaleButton {
                        id: chip
                        required property var modelData
                        required property int index
                        objectName: "pauseChip" + index
                        text: modelData.accessibleName
                        enabled: root.menuOpen
                        pressedScale: 0.95
                        onClicked: root.pill.chooseChip(index)
                        contentItem: Item {
                            implicitWidth: 42
                            implicitHeight: 20
                            Rectangle {
                                anchors.fill: parent
                                radius: height / 2
                                color: chipHover.hovered ? "#FF9F6A" : (Theme.isDark ? Theme.chipFill : Qt.rgba(1, 1, 1, 0.6))
                                border.width: 1
                                border.color: Theme.chipBorder
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: chip.modelData.label
                                font.pixelSize: chip.modelData.isInf ? 11 : 8
                                font.weight: chip.modelData.isInf ? Font.Medium : Font.DemiBold
                                color: chipHover.hovered ? "white" : Theme.textPrimary
                            }
                            HoverHandler { id: chipHover }
                        }
                    }
                }
            }
        }

        Row {
            x: 12
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            opacity: root.paused ? 1 : 0
            visible: opacity > 0.001
            Behavior on opacity { NumberAnimation { duration: 250 } }
            Canvas {
                width: 12
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = "white"
                    ctx.beginPath()
                    ctx.moveTo(4.5, 2.5)
                    ctx.lineTo(4.5, 9.5)
                    ctx.lineTo(10, 6)
                    ctx.closePath()
                    ctx.fill()
                }
            }
            Text {
                text: qsTr("Resume")
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 12
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        HoverHandler { id: hover }
    }

    Component.onCompleted: pill.appeared()
    Component.onDestruction: pill.disappeared()
}
