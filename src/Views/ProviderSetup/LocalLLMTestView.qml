import QtQuick
import QtQuick.Controls as C
import Ombrix.Settings
import Ombrix.Components
import Ombrix.ProviderSetup

// The test of a local model server or a compatible endpoint: optional fields
// for the address, model and key, a test button and the verdict. The host
// owns the values: edits go out through the *Edited signals.
Column {
    id: view
    property string baseURL
    property string modelId
    property string apiKey
    property string engine: "custom"
    property bool showInputs: true
    property string buttonLabel: qsTr("Test Local API")
    property string basePlaceholder: engine === "lmstudio" ? "http://127.0.0.1:1234" : "http://127.0.0.1:11434"
    property string modelPlaceholder: engine === "lmstudio" ? "Qwen3-VL-4B-Instruct" : "qwen3-vl:4b"
    property string credentialStorageDescription
    property bool requiresMeaningfulResponse: false
    property bool enforcesLocalLatencyLimit: true
    property bool dark: false
    readonly property var style: SettingsStyle.palette(dark)
    signal baseURLEdited(string text)
    signal modelIdEdited(string text)
    signal apiKeyEdited(string text)
    signal testCompleted(bool passed)
    spacing: 14

    // The test follows the fields: a result counts only for what they hold.
    EndpointConnectionTest {
        id: test
        baseURL: view.baseURL
        modelId: view.modelId
        apiKey: view.apiKey
        engine: view.engine
        onTestCompleted: (passed) => view.testCompleted(passed)
    }
    ConnectionVerdictNotice { test: test }

    component FieldGroup: Column {
        id: group
        property string title
        property string value
        property string placeholder
        property bool secret: false
        property string fieldName
        signal edited(string text)
        spacing: 6
        width: view.width
        Text {
            textFormat: Text.PlainText
            text: group.title
            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
            color: view.style.secondary
        }
        C.TextField {
            FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
            objectName: group.fieldName
            width: Math.min(group.width, 420)
            text: group.value
            placeholderText: group.placeholder
            echoMode: group.secret ? TextInput.Password : TextInput.Normal
            inputMethodHints: Qt.ImhNoPredictiveText
            font.family: "Figtree"; font.pixelSize: 13
            Accessible.role: Accessible.EditableText
            Accessible.name: group.title
            // The name a screen reader reads also while the field hides
            // what is typed.
            property string accessibleName: group.title
            onTextChanged: if (text !== group.value) group.edited(text)
        }
    }

    FieldGroup {
        visible: view.showInputs
        title: qsTr("Base URL")
        fieldName: "baseURLField"
        value: view.baseURL
        placeholder: view.basePlaceholder
        onEdited: (text) => view.baseURLEdited(text)
    }
    FieldGroup {
        visible: view.showInputs
        title: qsTr("Model ID")
        fieldName: "modelIdField"
        value: view.modelId
        placeholder: view.modelPlaceholder
        onEdited: (text) => view.modelIdEdited(text)
    }
    Column {
        visible: view.showInputs && view.engine === "custom"
        spacing: 6
        FieldGroup {
            title: qsTr("API key (optional)")
            fieldName: "endpointKeyField"
            value: view.apiKey
            secret: true
            placeholder: "sk-..."
            onEdited: (text) => view.apiKeyEdited(text)
        }
        Text {
            textFormat: Text.PlainText
            text: view.credentialStorageDescription
            font.family: "Figtree"; font.pixelSize: 11
            color: view.style.meta
        }
    }
    SettingsPrimaryButton {
        objectName: "testButton"
        dark: view.dark
        title: test.isTesting ? qsTr("Testing…") : view.buttonLabel
        systemImage: "bolt.fill"
        isLoading: test.isTesting
        onTriggered: test.runTest(view.requiresMeaningfulResponse, view.enforcesLocalLatencyLimit)
    }
    SettingsStatusDot {
        objectName: "passed"
        visible: !test.isTesting && test.success
        dark: view.dark
        state: "good"
        label: qsTr("Test successful.")
    }
    Column {
        visible: !test.isTesting && !test.success && test.resultMessage.length > 0
        spacing: 6
        width: view.width
        SettingsStatusDot {
            objectName: "failed"
            dark: view.dark
            state: "bad"
            label: test.resultMessage
            maximumLabelWidth: parent.width - 15
        }
        SettingsLinkButton {
            objectName: "copyDetails"
            visible: test.resultDetails.length > 0
            dark: view.dark
            title: qsTr("Copy details")
            onTriggered: test.copyDetails()
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("If you get stuck here, you can go back and choose the ‘Bring your own key’ option — it only takes a minute to set up.")
            font.family: "Figtree"; font.pixelSize: 12
            color: view.style.secondary
        }
    }
}
