import QtQuick
import Ombrix.Settings
import Ombrix.ProviderSetup

// The Gemini key test: a button, then a good or bad status line. `apiKey`
// empty tests the key already stored.
Column {
    id: view
    property string apiKey
    property string model: "gemini-3.8-flash"
    property bool dark: false
    signal testCompleted(bool passed)
    spacing: 12

    GeminiConnectionTest {
        id: test
        onTestCompleted: (passed) => view.testCompleted(passed)
    }
    ConnectionVerdictNotice { test: test }

    SettingsPrimaryButton {
        objectName: "testButton"
        dark: view.dark
        title: test.isTesting ? qsTr("Testing…") : qsTr("Test connection")
        systemImage: "bolt.fill"
        isLoading: test.isTesting
        onTriggered: test.testConnection(view.apiKey, view.model)
    }
    SettingsStatusDot {
        objectName: "result"
        visible: test.hasResult
        dark: view.dark
        state: test.resultIsSuccess ? "good" : "bad"
        label: test.resultMessage
        maximumLabelWidth: view.width - 15
    }
    SettingsLinkButton {
        visible: test.hasResult && test.resultDetails.length > 0
        dark: view.dark
        title: qsTr("Copy details")
        onTriggered: test.copyDetails()
    }
}
