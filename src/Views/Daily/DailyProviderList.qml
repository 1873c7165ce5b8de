import QtQuick
import Ombrix.Components

// The recap providers, in the picker's order, each with its availability.
Column {
    id: list
    property var model
    spacing: 6
    Repeater {
        model: list.model ? list.model.providerRows : []
        delegate: AccessButtonStyle {
            required property var modelData
            width: list.width
            enabled: modelData.available
            text: modelData.name
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: modelData.selected
            onClicked: list.model.selectProvider(modelData.raw)
            contentItem: Rectangle {
                implicitHeight: 52
                radius: 10
                color: Theme.controlFill
                border.color: modelData.selected ? Theme.accent : Theme.controlBorder
                border.width: modelData.selected ? 1.5 : 0.75
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: mark.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: modelData.name
                        font.family: "Figtree"
                        font.weight: Font.DemiBold
                        font.pixelSize: 13
                        color: Theme.textPrimary
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: modelData.detail
                        font.family: "Figtree"
                        font.pixelSize: 12
                        color: modelData.available ? Theme.textSecondary : Theme.textMuted
                    }
                }
                SymbolImage {
                    id: mark
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                    name: modelData.selected ? "checkmark.circle.fill" : "circle"
                    color: modelData.selected ? Theme.accent : Theme.textMuted
                }
            }
        }
    }
}
