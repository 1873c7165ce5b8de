import QtQuick
import Ombrix.Components

// A small capitalised badge, plain or in the accent ink.
Rectangle {
    id: badge
    property string text
    property bool isAccent: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    radius: 4
    color: isAccent ? Qt.rgba(style.ink.r, style.ink.g, style.ink.b, 0.1) : style.subtleFill
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.text
        color: badge.isAccent ? badge.style.ink : badge.style.secondary
        font.family: "Figtree"
        font.pixelSize: 10
        font.weight: Font.Bold
        font.letterSpacing: 0.6
    }
}
