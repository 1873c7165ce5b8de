import QtQuick
import QtQuick.Layouts
import Ombrix.Components

// A titled block of a settings tab: the title (with its subtitle under it)
// and a trailing accessory at the far end, 14 points above the content.
Column {
    id: section
    property string title
    property string subtitle
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    default property alias content: body.data
    property alias trailing: trailingSlot.data
    spacing: 14

    RowLayout {
        width: section.width
        spacing: 16
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: section.title
                color: section.style.text
                font.family: "Figtree"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: section.subtitle.length > 0
                text: section.subtitle
                color: section.style.secondary
                font.family: "Figtree"
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }
        }
        Item {
            id: trailingSlot
            Layout.alignment: Qt.AlignTop
            Layout.minimumWidth: 0
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
    Column {
        id: body
        width: section.width
    }
}
