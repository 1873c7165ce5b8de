import QtQuick
import Ombrix.Components

// A tool-call message of the transcript: status symbol and text on a card
// tinted by the status. `look` comes from ToolCallBubbleStyle (symbol, text,
// colours, whether it animates); this file draws and animates it.
Item {
    id: root
    property var look: ({})
    // The widest the card may grow; a longer text wraps.
    property real maximumWidth: 420
    readonly property bool animates: !!look.animates && !Motion.reduceMotion
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 20
    scale: 0.8
    opacity: 0
    Accessible.role: Accessible.StaticText
    Accessible.name: look.text || ""
    Accessible.ignored: !visible

    Component.onCompleted: appear.start()
    onLookChanged: if (opacity > 0) pulse.restart()

    ParallelAnimation {
        id: appear
        NumberAnimation { target: root; property: "scale"; to: 1; duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.8 }
        NumberAnimation { target: root; property: "opacity"; to: 1; duration: 250 }
    }
    SequentialAnimation {
        id: pulse
        NumberAnimation { target: root; property: "scale"; to: 1.03; duration: 100 }
        NumberAnimation { target: root; property: "scale"; to: 1.0; duration: 250; easing.type: Easing.OutBack }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        clip: true
        border.width: 1.5
        border.color: Qt.rgba(root.look.statusColor ? root.look.statusColor.r : 0, root.look.statusColor ? root.look.statusColor.g : 0,
                              root.look.statusColor ? root.look.statusColor.b : 0, 0.3)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.look.gradientFrom || "transparent" }
            GradientStop { position: 1; color: root.look.gradientTo || "transparent" }
        }
        // The band of light that sweeps over a running tool.
        Rectangle {
            id: shimmer
            visible: root.animates
            property real offset: -1
            width: card.width * 0.4
            height: card.height
            x: offset * card.width * 1.4 - 0.2 * card.width
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.5) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            NumberAnimation on offset {
                running: root.animates && root.visible
                from: -1
                to: 1
                duration: 1500
                loops: Animation.Infinite
                easing.type: Easing.InOutQuad
            }
        }
    }

    Row {
        id: row
        x: 14
        y: 10
        spacing: 8
        SymbolImage {
            id: symbol
            visible: (root.look.symbol || "").length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.look.symbol || ""
            size: 14
            color: root.look.statusColor || "black"
            RotationAnimation on rotation {
                running: root.animates && root.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }
        Text {
            width: Math.min(implicitWidth, root.maximumWidth - 28 - (symbol.visible ? symbol.width + 8 : 0))
            anchors.verticalCenter: parent.verticalCenter
            text: root.look.text || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Figtree"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: root.look.textColor || "black"
        }
    }
}
