import QtQuick
import QtQuick.Templates as T
import Ombrix.Components

// An underlined text link of the Support tab (the copy actions): a button
// named by the text it shows, reached with Tab and pressed with Space or
// Return as with a click.
T.AbstractButton {
    id: link
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: link.clicked()

    contentItem: Text {
        id: label
        textFormat: Text.PlainText
        text: link.text
        font.family: "Figtree"
        font.pixelSize: 13
        font.weight: Font.Medium
        font.underline: true
        color: Theme.textMuted
        Accessible.ignored: true
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing { cornerRadius: 4 }
}
