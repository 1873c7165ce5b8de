import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// The quieter settings button: ink label (symbol, then title) on the subtle
// fill, both at 0.4 while disabled.
T.AbstractButton {
    id: control
    property string title
    property string systemImage
    property bool isDisabled: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal triggered()

    enabled: !isDisabled
    text: title
    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (enabled) control.triggered()
    onClicked: triggered()

    background: Rectangle {
        radius: 7
        color: control.style.subtleFill
        opacity: control.isDisabled ? 0.4 : 1
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        opacity: (control.pressed ? 0.85 : 1) * (control.isDisabled ? 0.4 : 1)
        scale: control.pressed ? 0.98 : 1
        Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            SymbolImage {
                visible: control.systemImage.length > 0
                name: control.systemImage
                color: control.style.ink
                size: 11
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: control.title
                color: control.style.ink
                font.family: "Figtree"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
