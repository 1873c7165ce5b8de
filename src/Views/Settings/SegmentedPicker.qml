import QtQuick
import Ombrix.Components

// A segmented choice: one segment per option ({id, name}); the current one
// is filled. Picking a segment reports its id; the owner sets `current`.
// Tab reaches each segment, and Space or Return picks it; the keyboard stays
// on the segment picked, also when the owner makes the segments anew.
Rectangle {
    id: picker
    property var options: []
    property string current
    property string accessibleLabel
    property real maximumWidth: 0
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal picked(string id)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: segments.implicitHeight + 4
    width: maximumWidth > 0 ? Math.min(implicitWidth, maximumWidth) : implicitWidth
    radius: 7
    color: style.subtleFill
    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleLabel

    // From the keyboard: the segment picked keeps the keyboard.
    function pickFromKeyboard(id) {
        if (id !== picker.current)
            picker.picked(id)
        Qt.callLater(() => {
            for (let i = 0; i < segmentRepeater.count; ++i) {
                const segment = segmentRepeater.itemAt(i)
                if (segment && segment.modelData.id === id && !segment.activeFocus)
                    KeyboardFocus.handOver(segment)
            }
        })
    }

    Row {
        id: segments
        x: 2
        y: 2
        Repeater {
            id: segmentRepeater
            model: picker.options
            Rectangle {
                id: segment
                required property var modelData
                readonly property bool selected: modelData.id === picker.current
                // Each segment fits its label, within an equal share of the
                // maximum width (never of the picker's own width, which
                // follows from the segments).
                width: picker.maximumWidth > 0
                       ? Math.min(label.implicitWidth + 24, (picker.maximumWidth - 4) / picker.options.length)
                       : label.implicitWidth + 24
                height: label.implicitHeight + 10
                radius: 5
                color: selected ? (picker.dark ? "#5a5a5e" : "white") : "transparent"
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.name
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: picker.picked(modelData.id)
                activeFocusOnTab: true
                Keys.onSpacePressed: picker.pickFromKeyboard(modelData.id)
                Keys.onReturnPressed: picker.pickFromKeyboard(modelData.id)
                Keys.onEnterPressed: picker.pickFromKeyboard(modelData.id)
                FocusRing {
                    shown: segment.activeFocus
                    cornerRadius: segment.radius
                }
                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 8)
                    elide: Text.ElideRight
                    text: segment.modelData.name
                    color: picker.style.text
                    font.family: "Figtree"
                    font.pixelSize: 12
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (!segment.selected) picker.picked(segment.modelData.id)
                }
            }
        }
    }
}
