import QtQuick
import QtQuick.Templates as T

// A row of segments, one chosen (or none, when `currentIndex` is -1).
Row {
    id: picker
    property string label
    property var labels: []
    property int currentIndex: -1
    property real maximumWidth: 380
    signal selected(int index)
    spacing: 0
    Accessible.role: Accessible.PageTabList
    Accessible.name: label

    Repeater {
        model: picker.labels
        delegate: T.AbstractButton {
            id: segment
            required property int index
            required property string modelData
            readonly property bool chosen: index === picker.currentIndex
            width: Math.min(picker.maximumWidth / Math.max(1, picker.labels.length), Math.max(84, caption.implicitWidth + 24))
            height: 28
            text: modelData
            checkable: false
            Accessible.role: Accessible.PageTab
            Accessible.name: modelData
            Accessible.checked: chosen
            Accessible.onPressAction: picker.selected(index)
            onClicked: picker.selected(index)
            background: Rectangle {
                radius: 6
                color: segment.chosen ? "white" : (segment.hovered ? Qt.rgba(0, 0, 0, 0.06) : Qt.rgba(0, 0, 0, 0.04))
                border.width: 1
                border.color: segment.chosen ? "#F4C8B1" : Qt.rgba(0, 0, 0, 0.08)
            }
            contentItem: Text {
                id: caption
                text: segment.modelData
                font.family: "Figtree"
                font.pixelSize: 13
                font.weight: segment.chosen ? Font.DemiBold : Font.Normal
                color: "#333333"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }
}
