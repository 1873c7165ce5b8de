import QtQuick
import QtQuick.Controls
import Ombrix.Components

// "Follow up": the last answer's suggestions as chips that wrap into lines;
// a chip puts its text into the composer.
Item {
    id: root
    property var chat: chatView
    implicitHeight: column.height + 4
    height: implicitHeight

    Column {
        id: column
        y: 4
        width: root.width
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: qsTr("Follow up")
            font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.DemiBold
            color: Theme.textMuted
        }
        Item {
            id: flow
            width: parent.width
            readonly property var sizes: {
                const list = []
                for (let i = 0; i < chips.count; ++i) {
                    const chip = chips.itemAt(i)
                    list.push(chip ? [chip.implicitWidth, chip.implicitHeight] : [0, 0])
                }
                return list
            }
            readonly property var layout: root.chat.flowLayout(sizes, 8, width)
            height: layout.height
            Repeater {
                id: chips
                model: root.chat.suggestions
                SuggestionChip {
                    required property string modelData
                    required property int index
                    text: modelData
                    x: flow.layout.positions[index] ? flow.layout.positions[index][0] : 0
                    y: flow.layout.positions[index] ? flow.layout.positions[index][1] : 0
                    onClicked: root.chat.chooseSuggestion(modelData)
                }
            }
        }
    }
}
