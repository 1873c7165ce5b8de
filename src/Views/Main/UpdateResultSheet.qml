import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Settings

// The result of a check for updates the person asked for: the status, where
// a verified download lies, "Show in Folder" with it, and OK.
AppSheet {
    id: sheet
    property var results: null
    objectName: "updateResultSheet"
    heading: qsTr("Check for Updates")
    onClosed: if (results) results.dismissUpdateResult()

    Text {
        textFormat: Text.PlainText
        width: parent.width
        text: sheet.results ? sheet.results.updateResultText : ""
        wrapMode: Text.Wrap
        font.family: "Figtree"
        font.pixelSize: 14
        color: Theme.textPrimary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        textFormat: Text.PlainText
        visible: text.length > 0
        width: parent.width
        text: sheet.results ? sheet.results.updateResultDetail : ""
        wrapMode: Text.Wrap
        font.family: "Figtree"
        font.pixelSize: 13
        color: Theme.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    buttons: [
        SettingsSecondaryButton {
            visible: sheet.results !== null && sheet.results.updateResultCanShowFolder
            title: qsTr("Show in Folder")
            onTriggered: sheet.results.showUpdateFolder()
        },
        SettingsPrimaryButton {
            title: qsTr("OK")
            onTriggered: sheet.close()
        }
    ]

    Connections {
        target: sheet.results
        function onUpdateResultChanged() {
            if (sheet.results.showsUpdateResult)
                sheet.open()
            else
                sheet.close()
        }
    }
}
