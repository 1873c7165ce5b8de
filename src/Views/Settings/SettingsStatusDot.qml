import QtQuick
import Ombrix.Components

// A status: a dot 8 points across and its label, both in the state's colour
// ("good", "idle", "warn", "bad"). The label is plain text; with a
// `maximumLabelWidth` it wraps within it.
Row {
    id: dot
    property string state: "idle"
    property string label
    property real maximumLabelWidth: 0
    property bool dark: Theme.isDark
    readonly property color stateColor: SettingsStyle.statusColor(state, dark)
    spacing: 7
    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Rectangle {
        width: 8
        height: 8
        radius: 4
        color: dot.stateColor
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        text: dot.label
        textFormat: Text.PlainText
        width: dot.maximumLabelWidth > 0 ? Math.min(implicitWidth, dot.maximumLabelWidth) : implicitWidth
        wrapMode: Text.Wrap
        color: dot.stateColor
        font.family: "Figtree"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        anchors.verticalCenter: parent.verticalCenter
    }
}
