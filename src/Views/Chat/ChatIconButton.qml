import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A symbol-only button of the chat's header and panels: its help text is its
// tooltip and its accessible name.
AbstractButton {
    id: button
    property string symbol
    property color symbolColor: Theme.textMuted
    property real symbolSize: 14
    property string helpText
    implicitWidth: symbolSize + 10
    implicitHeight: symbolSize + 10
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: helpText
    Accessible.onPressAction: clicked()
    ToolTip.visible: hovered && helpText.length > 0
    ToolTip.delay: 600
    ToolTip.text: helpText
    contentItem: Item {
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            size: button.symbolSize
            color: button.symbolColor
        }
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: 6 }
}
