import QtQuick
import QtQuick.Controls
import Ombrix.Components
import "Settings"

// The release-notes sheet: the note's title, its version and highlights.
AppSheet {
    id: sheet
    property var note: ({})
    signal closeRequested()

    heading: sheet.note.title || ""
    onClosed: closeRequested()

    Text {
        textFormat: Text.PlainText
        text: qsTr("Version %1").arg(sheet.note.version || "")
        font.family: "Figtree"
        font.pixelSize: 13
        color: Theme.textSecondary
    }
    Repeater {
        model: sheet.note.highlights || []
        Text {
            required property string modelData
            textFormat: Text.PlainText
            width: parent.width
            text: "• " + modelData
            wrapMode: Text.Wrap
            font.family: "Figtree"
            font.pixelSize: 14
            color: Theme.textPrimary
        }
    }

    buttons: SettingsPrimaryButton {
        title: qsTr("Close")
        onTriggered: sheet.close()
    }
}
