import QtQuick
import QtQuick.Controls
import Ombrix.Components

// A follow-up suggestion: one pill of text.
AbstractButton {
    id: chip
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
    leftPadding: 14; rightPadding: 14; topPadding: 8; bottomPadding: 8
    scale: hovered ? 1.02 : 1
    Behavior on scale { OmbrixSpring { response: 0.2; dampingFraction: 0.7 } }
    background: Rectangle {
        radius: 20
        color: Theme.chatSoftAccentFill
        border.color: Theme.chatSoftAccentBorder
        border.width: 1
    }
    contentItem: Text {
        textFormat: Text.PlainText
        text: chip.text
        font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
        color: Theme.accentText
    }
    PointingHandCursor {}
    FocusRing { cornerRadius: chip.height / 2 }
}
