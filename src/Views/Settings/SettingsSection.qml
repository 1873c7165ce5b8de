import QtQuick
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

    // The heading's width comes from the section's, never from what the
    // texts wrapped to before the section had its width.
    Item {
        width: section.width
        height: Math.max(heading.height, trailingSlot.height)
        Column {
            id: heading
            width: Math.max(0, parent.width - (trailingSlot.width > 0 ? trailingSlot.width + 16 : 0))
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
            anchors.right: parent.right
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    Column {
        id: body
        width: section.width
    }
}
