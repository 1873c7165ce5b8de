import QtQuick
import Ombrix.Playback
import Ombrix.Components
import QtQuick.Controls

// The strip under the inspector: "Rate this summary" with the two thumbs,
// and the delete control that needs a second click within two seconds.
Item {
    id: bar
    property var card: cardInspector
    readonly property bool darkChrome: Theme.stylePreviewAfter && Theme.isDark
    function chrome(light, dark) { return Theme.adaptive(light, dark, darkChrome) }
    height: 28

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -margin
        color: bar.chrome("white", Qt.rgba(39 / 255, 47 / 255, 67 / 255, 0.5))
        blur: bar.darkChrome ? 18 : 9
        offsetY: -4
    }
    Rectangle {
        anchors.fill: parent
        color: bar.chrome(Qt.rgba(0.98, 0.98, 0.98, 1), "#494B5B")
        border.color: bar.chrome(Qt.rgba(0.93, 0.93, 0.93, 1), Qt.rgba(1, 1, 1, 0.08))
        border.width: 1
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Rate this summary")
            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
            color: bar.chrome(Qt.rgba(0.49, 0.47, 0.46, 1), Qt.rgba(1, 1, 1, 0.9))
            opacity: 0.95
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: ["up", "down"]
                PressScaleButton {
                    id: thumb
                    required property string modelData
                    readonly property bool selected: bar.card.selectedThumb === modelData
                    focusCornerRadius: 11
                    pressScaleEnabled: false
                    scale: thumbHover.hovered ? 1.02 : 1
                    Behavior on scale { OmbrixSpring { response: 0.24; dampingFraction: 0.82 } }
                    text: modelData === "up" ? qsTr("Thumbs up") : qsTr("Thumbs down")
                    onClicked: bar.card.rate(modelData)
                    HoverHandler { id: thumbHover }
                    contentItem: Item {
                        implicitWidth: 22
                        implicitHeight: 22
                        SoftShadow {
                            anchors.fill: parent
                            anchors.margins: -margin
                            visible: thumb.selected && !bar.darkChrome
                            color: Qt.rgba(0, 0, 0, 0.08)
                            cornerRadius: 11
                            blur: 6
                            offsetY: 3
                        }
                        Rectangle {
                            objectName: "thumbCircle_" + thumb.modelData
                            anchors.fill: parent
                            radius: 11
                            color: thumb.selected ? bar.chrome("white", Qt.rgba(1, 1, 1, 0.2)) : "transparent"
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "hand.thumbsup"
                            size: 14
                            rotation: thumb.modelData === "down" ? 180 : 0
                            color: bar.chrome("#7D7875", Qt.rgba(1, 1, 1, 0.75))
                        }
                    }
                }
            }
        }
    }
    PlainButton {
        objectName: "deleteControl"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 18
        implicitWidth: bar.card.deleteState === "idle" ? labelWidth : labelWidth + 18
        readonly property real labelWidth: Math.max(caption.implicitWidth, 20)
        radius: 5
        text: ""
        accessibleName: bar.card.deleteState === "confirming" ? qsTr("Confirm delete activity card") : qsTr("Delete activity card")
        color: bar.card.deleteState === "idle" ? "transparent" : "#DF6055"
        border.color: bar.card.deleteState === "idle" ? "transparent" : "#CB4E43"
        border.width: 0.75
        enabledState: bar.card.deleteState !== "deleting"
        Behavior on implicitWidth { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
        onActivated: bar.card.deleteClicked()
        Text {
            id: caption
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: bar.card.deleteState !== "deleting"
            text: bar.card.deleteState === "confirming" ? qsTr("Confirm") : qsTr("Delete")
            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
            color: bar.card.deleteState === "idle" ? bar.chrome(Qt.rgba(0xC0 / 255, 0x5C / 255, 0x54 / 255, 0.9), Qt.rgba(Theme.accentText.r, Theme.accentText.g, Theme.accentText.b, 0.9)) : "white"
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: bar.card.deleteState === "deleting"
            running: visible
            width: 16; height: 16
        }
    }
}
