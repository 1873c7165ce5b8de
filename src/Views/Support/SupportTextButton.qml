import QtQuick
import Ombrix.Components

// An underlined text link of the Support tab (the copy actions).
Text {
    id: link
    signal clicked()
    textFormat: Text.PlainText
    font.family: "Figtree"
    font.pixelSize: 13
    font.weight: Font.Medium
    font.underline: true
    color: Theme.textMuted
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
    TapHandler { onTapped: link.clicked() }
    PointingHandCursor {}
}
