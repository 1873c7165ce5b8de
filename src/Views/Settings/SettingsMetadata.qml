import QtQuick
import Ombrix.Components

// A quiet line of metadata in the secondary colour.
Text {
    textFormat: Text.PlainText
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    color: style.secondary
    font.family: "Figtree"
    font.pixelSize: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
