import QtQuick
import Ombrix.Components

// The place of a tab whose content is not here yet: its title and one line.
Column {
    id: tab
    property string title
    property string message: qsTr("Coming soon.")
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    spacing: 6
    Accessible.role: Accessible.Pane
    Accessible.name: title

    Text {
        textFormat: Text.PlainText
        text: tab.title
        color: tab.style.text
        font.family: "Figtree"
        font.pixelSize: 17
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        width: tab.width
        text: tab.message
        color: tab.style.secondary
        font.family: "Figtree"
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
}
