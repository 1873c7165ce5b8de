import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Settings
import Ombrix.ProviderSetup as Setup

// The upgrade to the recommended local model: how to install it in the
// chosen runtime, a connection test, and the hand-over of the tested values
// (through the sheet model) on the first passed test.
Rectangle {
    id: sheet
    // The values in use, given by the panel when it opens the sheet.
    property string initialEngine: "ollama"
    property string initialBaseURL
    property string initialModelId
    property string initialAPIKey
    readonly property LocalModelUpgradeSheetModel sheetModel: LocalModelUpgradeSheetModel {
        onUpgradeSucceeded: (engine, baseURL, modelId, apiKey) => sheet.upgradeSucceeded(engine, baseURL, modelId, apiKey)
    }
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal cancelRequested()
    // Escape cancels, as the close button does (the sheet's host puts the
    // keyboard on its first control).
    Keys.onEscapePressed: cancelRequested()
    signal upgradeSucceeded(string engine, string baseURL, string modelId, string apiKey)
    // The connection test form in `testSlot` reports each finished test to
    // sheetModel.testCompleted(success).
    property alias testSlot: testSlotItem

    // The panel sets the starting values right after creating the sheet.
    Component.onCompleted: Qt.callLater(function() {
        sheet.sheetModel.start(sheet.initialEngine, sheet.initialBaseURL, sheet.initialModelId, sheet.initialAPIKey)
    })

    implicitWidth: 720
    implicitHeight: 560
    color: dark ? "#1e1e1e" : "#fbfaf7"

    C.ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        C.ScrollBar.vertical.policy: C.ScrollBar.AlwaysOn

        Column {
            x: 32
            y: 32
            width: sheet.width - 64
            spacing: 24

            Item {
                width: parent.width
                height: Math.max(headerColumn.implicitHeight, 20)
                Column {
                    id: headerColumn
                    width: parent.width - 40
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        text: sheet.sheetModel.title
                        color: sheet.style.text
                        font.family: "Figtree"
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        text: qsTr("Follow the steps below, run a quick test, and Ombrix will switch you over automatically.")
                        color: sheet.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                }
                SymbolImage {
                    anchors.right: parent.right
                    name: "xmark.circle.fill"
                    color: sheet.style.meta
                    size: 20
                    Accessible.ignored: false
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Close")
                    Accessible.onPressAction: sheet.cancelRequested()
                    activeFocusOnTab: true
                    Keys.onSpacePressed: sheet.cancelRequested()
                    Keys.onReturnPressed: sheet.cancelRequested()
                    FocusRing { shown: parent.activeFocus; cornerRadius: 10 }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: sheet.cancelRequested() }
                }
            }

            Column {
                spacing: 6
                Repeater {
                    model: sheet.sheetModel.highlightBullets
                    Row {
                        required property string modelData
                        spacing: 8
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "sparkle"; color: sheet.style.ink; size: 12 }
                        Text { textFormat: Text.PlainText; text: parent.modelData; color: sheet.style.text; font.family: "Figtree"; font.pixelSize: 13 }
                    }
                }
            }

            Column {
                spacing: 12
                Text {
                    text: qsTr("Which local runtime are you using?")
                    color: sheet.style.secondary
                    font.family: "Figtree"
                    font.pixelSize: 14
                }
                SegmentedPicker {
                    objectName: "enginePicker"
                    accessibleLabel: qsTr("Engine")
                    maximumWidth: 420
                    options: [{ id: "ollama", name: "Ollama" }, { id: "lmstudio", name: "LM Studio" }, { id: "custom", name: qsTr("Custom") }]
                    current: sheet.sheetModel.selectedEngine
                    onPicked: (id) => sheet.sheetModel.selectedEngine = id
                }
            }

            Rectangle {
                objectName: "instructionCard"
                readonly property var set: sheet.sheetModel.instructions
                width: parent.width
                height: card.implicitHeight + 40
                radius: 12
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.1)
                Column {
                    id: card
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12
                    Text { textFormat: Text.PlainText; text: parent.parent.set.title; font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold; color: "black" }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        text: parent.parent.set.subtitle
                        color: sheet.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                    Column {
                        spacing: 6
                        Repeater {
                            model: card.parent.set.bullets
                            Row {
                                required property string modelData
                                required property int index
                                spacing: 8
                                Text { textFormat: Text.PlainText; width: 18; text: (parent.index + 1) + "."; color: sheet.style.secondary; font.family: "Figtree"; font.pixelSize: 13 }
                                Text { textFormat: Text.PlainText; text: parent.modelData; color: "black"; font.family: "Figtree"; font.pixelSize: 13 }
                            }
                        }
                    }
                    // The copyable command block.
                    Setup.TerminalCommandView {
                        objectName: "commandBlock"
                        visible: card.parent.set.command !== undefined
                        width: parent.width
                        title: card.parent.set.commandTitle || ""
                        subtitle: card.parent.set.commandSubtitle || ""
                        command: card.parent.set.command || ""
                    }
                    SettingsPrimaryButton {
                        visible: card.parent.set.buttonTitle !== undefined
                        title: card.parent.set.buttonTitle || ""
                        systemImage: "arrow.down.circle.fill"
                        onTriggered: sheet.sheetModel.openDownload()
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: card.parent.set.note !== undefined
                        width: parent.width
                        text: card.parent.set.note || ""
                        color: sheet.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                }
            }

            Item {
                id: testSlotItem
                objectName: "upgradeTestSlot"
                width: parent.width
                height: childrenRect.height
                Setup.LocalLLMTestView {
                    width: parent.width
                    dark: sheet.dark
                    baseURL: sheet.sheetModel.candidateBaseURL
                    modelId: sheet.sheetModel.candidateModelId
                    apiKey: sheet.sheetModel.candidateAPIKey
                    engine: sheet.sheetModel.selectedEngine
                    showInputs: true
                    buttonLabel: qsTr("Test upgrade")
                    basePlaceholder: sheet.sheetModel.basePlaceholder
                    modelPlaceholder: sheet.sheetModel.modelPlaceholder
                    credentialStorageDescription: qsTr("Stored in the system keyring and sent as a Bearer token for custom endpoints.")
                    requiresMeaningfulResponse: false
                    enforcesLocalLatencyLimit: true
                    onBaseURLEdited: (text) => sheet.sheetModel.candidateBaseURL = text
                    onModelIdEdited: (text) => sheet.sheetModel.candidateModelId = text
                    onApiKeyEdited: (text) => sheet.sheetModel.candidateAPIKey = text
                    onTestCompleted: (passed) => sheet.sheetModel.testCompleted(passed)
                }
            }

            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: sheet.sheetModel.footnote
                color: sheet.style.secondary
                font.family: "Figtree"
                font.pixelSize: 12
                wrapMode: Text.WordWrap
            }

            Item {
                width: parent.width
                height: closeButton.implicitHeight
                SettingsSecondaryButton {
                    id: closeButton
                    anchors.right: parent.right
                    title: qsTr("Close")
                    onTriggered: sheet.cancelRequested()
                }
            }
            Item { width: 1; height: 8 }
        }
    }
}
