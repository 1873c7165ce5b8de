import QtQuick
import Ombrix.Components

// The frame of a side panel: its width, fill, a 1 pt line over its leading
// edge and a header bar; the body goes below the header's divider.
Rectangle {
    id: panel
    property string title
    default property alias body: bodyHolder.data
    property alias headerItems: headerRow.data
    color: Theme.chatSidePanelFill

    Rectangle {
        id: header
        width: panel.width
        height: 36
        color: Theme.chatSidePanelHeaderFill
        Text {
            id: titleText
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: panel.title
            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Bold
            color: Theme.textSecondary
        }
        Row {
            id: headerRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }
    Rectangle {
        id: rule
        anchors.top: header.bottom
        width: panel.width
        height: 1
        color: Theme.dailyGridBorder
    }
    Item {
        id: bodyHolder
        anchors.top: rule.bottom
        anchors.bottom: panel.bottom
        width: panel.width
    }
    Rectangle {
        width: 1
        height: panel.height
        color: Theme.dailyGridBorder
    }
}
