import QtQuick
import Ombrix.Components

// The wizard's list of steps: the current one on a highlighted card with a
// chevron, the completed ones with a green check, the ones ahead dimmed.
// Every entry asks for its step when clicked.
Item {
    id: sidebar
    property var steps: []
    property string currentStepId
    // Whether a step shows as completed (the set-up state's rule).
    property var isStepCompleted: function(id) { return false }
    signal stepSelected(string id)
    readonly property color textColor: "#634342"
    implicitHeight: column.implicitHeight

    // The card slides to the current entry.
    Rectangle {
        id: card
        readonly property Item target: {
            for (let i = 0; i < entries.count; ++i) {
                const entry = entries.itemAt(i)
                if (entry && entry.isSelected)
                    return entry
            }
            return null
        }
        visible: target !== null
        x: 0
        y: target ? target.y : 0
        width: sidebar.width
        height: target ? target.height : 0
        radius: 10
        color: "#FFFAF8"
        border.width: 1
        border.color: "#FFB693"
        Behavior on y { OmbrixSpring { response: 0.3; dampingFraction: 0.9 } }
        SoftShadow {
            z: -1
            anchors.fill: parent
            anchors.margins: -margin
            cornerRadius: 10
            color: "#D5D3D9"
            blur: 2
            offsetY: 1
        }
    }

    Column {
        id: column
        width: sidebar.width
        spacing: 24
        Repeater {
            id: entries
            model: sidebar.steps
            // Plain items rather than buttons: the steps are the wizard's pages
            // to assistive technology, apart from its push buttons.
            delegate: Item {
                id: entry
                required property var modelData
                readonly property bool isSelected: modelData.id === sidebar.currentStepId
                readonly property bool isCompleted: sidebar.isStepCompleted(modelData.id)
                objectName: "step_" + modelData.id
                width: column.width
                height: 44
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: isSelected
                Accessible.onPressAction: sidebar.stepSelected(modelData.id)
                activeFocusOnTab: true
                Keys.onSpacePressed: sidebar.stepSelected(modelData.id)
                Keys.onReturnPressed: sidebar.stepSelected(modelData.id)
                FocusRing { shown: parent.activeFocus; cornerRadius: 8 }
                scale: (tap.pressed ? 0.97 : 1) * (hover.hovered && !isSelected ? 1.02 : 1)
                Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                TapHandler { id: tap; onTapped: sidebar.stepSelected(entry.modelData.id) }
                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                Item {
                    anchors.fill: parent
                    SymbolImage {
                        visible: entry.isSelected
                        name: "chevron.right"
                        color: sidebar.textColor
                        size: 15
                        x: 10 + 2.5
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    SymbolImage {
                        visible: !entry.isSelected && entry.isCompleted
                        name: "checkmark.circle.fill"
                        color: "#21A638"
                        size: 15
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        x: 38
                        width: parent.width - 38 - 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.title
                        color: sidebar.textColor
                        opacity: entry.isSelected || entry.isCompleted ? 1 : 0.5
                        font.family: "Figtree"
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
