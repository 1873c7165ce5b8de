import QtQuick
import Ombrix.Components

// The recap providers this build can use, in the picker's order, each with
// its availability. A provider that cannot be used shows why, muted, and
// takes no taps; the selection comes back from the page model. A screen
// reader hears each row as a radio button, checked when it is the
// selection (also one that cannot be used now, which stays selected), with
// the row's detail line as its description. The row that has the keyboard
// is ringed.
Column {
    id: list
    property var model
    // The row of the provider chosen (as the page model has it now).
    readonly property Item selectedRow: {
        const raw = list.model ? list.model.selectedProvider : ""
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row && row.modelData.raw === raw)
                return row
        }
        return null
    }
    // A row was chosen (also the one chosen already).
    signal chosen(string raw)
    spacing: 6
    Repeater {
        id: rows
        model: list.model ? list.model.providerRows : []
        delegate: ChoiceButton {
            id: row
            required property var modelData
            objectName: "dailyProvider_" + modelData.raw
            width: list.width
            implicitWidth: contentItem.implicitWidth
            implicitHeight: contentItem.implicitHeight
            padding: 0
            spacing: 0
            focusPolicy: Qt.StrongFocus
            enabled: modelData.available
            text: modelData.name
            // The check follows the page model's answer.
            chosen: modelData.selected
            Accessible.description: modelData.detail
            onPicked: {
                list.model.selectProvider(modelData.raw)
                list.chosen(modelData.raw)
            }
            contentItem: Rectangle {
                opacity: row.pressed ? 0.85 : 1
                implicitHeight: texts.implicitHeight + 20
                radius: 14
                color: row.modelData.selected ? Theme.controlFill : Theme.chipFill
                border.color: row.modelData.selected ? Theme.controlBorder : Theme.chipBorder
                border.width: 1
                Column {
                    id: texts
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.right: mark.left
                    anchors.rightMargin: 10
                    y: 10
                    spacing: 3
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: row.modelData.name
                        font.family: "Figtree"
                        font.weight: Font.DemiBold
                        font.pixelSize: 13
                        color: Theme.textPrimary
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: row.modelData.detail
                        font.family: "Figtree"
                        font.pixelSize: 11
                        color: row.modelData.available ? Theme.textSecondary : Theme.textMuted
                    }
                }
                SymbolImage {
                    id: mark
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    y: 10
                    size: 15
                    name: row.modelData.selected ? "checkmark.circle.fill" : "circle"
                    color: row.modelData.selected ? Theme.accent : Theme.textMuted
                }
            }
            PointingHandCursor { enabled: row.enabled }
            FocusRing { cornerRadius: 14 }
        }
    }
}
