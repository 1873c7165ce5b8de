import QtQuick
import Ombrix.Components

// A tab's page until its own view exists: its name and one line.
Item {
    id: page
    property string title
    property string message
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.title
            font.family: "Instrument Serif"
            font.pixelSize: 32
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.message
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
}
