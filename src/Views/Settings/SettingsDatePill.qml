import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// A date pill of the Export tab: its caption over the day with a chevron.
Column {
    id: pill
    property string caption
    property string text
    property bool isExpanded: false
    property bool disabled: false
    property string accessibleName
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal tapped()
    spacing: 6

    Text {
        textFormat: Text.PlainText
        text: pill.caption.toUpperCase()
        color: pill.style.meta
        font.family: "Figtree"
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    T.AbstractButton {
        id: button
        objectName: pill.objectName + "Button"
        enabled: !pill.disabled
        implicitWidth: Math.max(170, face.implicitWidth + 24)
        implicitHeight: face.implicitHeight + 16
        Accessible.role: Accessible.Button
        Accessible.name: pill.accessibleName
        Accessible.description: pill.text
        Accessible.onPressAction: if (!pill.disabled) pill.tapped()
        activeFocusOnTab: true
        Keys.onSpacePressed: if (!pill.disabled) pill.tapped()
        Keys.onReturnPressed: if (!pill.disabled) pill.tapped()
        FocusRing { shown: parent.activeFocus }
        onClicked: if (!pill.disabled) pill.tapped()
        // The appearance's subtle fill (a black veil vanished on the dark panel).
        background: Rectangle {
            readonly property color fill: pill.style.subtleFill
            radius: 7
            color: pill.disabled ? Qt.rgba(fill.r, fill.g, fill.b, fill.a * 0.4) : fill
        }
        contentItem: Item {
            Row {
                id: face
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: pill.text
                    color: pill.style.ink
                    opacity: pill.disabled ? 0.4 : 1
                    font.family: "Figtree"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: pill.isExpanded ? "chevron.up" : "chevron.down"
                    size: 10
                    color: pill.style.ink
                    opacity: pill.disabled ? 0.4 : 0.65
                }
            }
        }
        PointingHandCursor {}
    }
}
