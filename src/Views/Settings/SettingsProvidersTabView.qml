import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Ombrix.Components
import Ombrix.ProviderSetup as Setup

// The Providers tab: the local-model upgrade offer, the routing messages, the
// primary's configuration, its connection test, the failover list, the Gemini
// model and the prompt editors. Everything shown comes from the providers
// model and every control calls it.
Item {
    id: tab
    required property var viewModel
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property string primary: (viewModel && viewModel.primaryProvider) || ""
    implicitHeight: body.item ? body.item.implicitHeight : 0

    // Drawn only while there is a model (the panel may be going away).
    Loader {
        id: body
        width: tab.width
        active: !!tab.viewModel && tab.viewModel.routingRows !== undefined
        sourceComponent: tabBody
    }

    component Badge: Rectangle {
        property string text
        property bool accented: false
        visible: text.length > 0
        implicitWidth: badgeLabel.implicitWidth + 12
        implicitHeight: badgeLabel.implicitHeight + 6
        radius: 5
        color: accented ? tab.style.ink : tab.style.subtleFill
        Text {
            id: badgeLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: parent.text
            color: parent.accented ? "white" : tab.style.secondary
            font.family: "Figtree"
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 0.4
        }
    }
    component Metadata: Text {
        textFormat: Text.PlainText
        color: tab.style.meta
        font.family: "Figtree"
        font.pixelSize: 13
        elide: Text.ElideMiddle
        Accessible.name: text
    }

    Component {
        id: tabBody
        Column {
            spacing: 44
            LocalModelUpgradeBanner {
                objectName: "upgradeBanner"
                title: tab.viewModel.upgradeTitle
                highlights: tab.viewModel.upgradeHighlights
                width: tab.width
                visible: opacity > 0
                opacity: tab.viewModel.showsUpgradeBannerInTab ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 200 } }
                onKeepLegacy: tab.viewModel.markUpgradeBannerKeepLegacy()
                onUpgrade: tab.viewModel.markUpgradeBannerUpgrade()
            }

            Text {
                objectName: "upgradeStatusMessage"
                textFormat: Text.PlainText
                visible: tab.viewModel.upgradeStatusMessage.length > 0
                text: tab.viewModel.upgradeStatusMessage
                color: tab.style.statusGood
                font.family: "Figtree"
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                objectName: "routingErrorMessage"
                textFormat: Text.PlainText
                width: tab.width
                visible: tab.viewModel.providerRoutingErrorMessage.length > 0
                text: tab.viewModel.providerRoutingErrorMessage
                color: Qt.rgba(1, 0.23, 0.19, 0.8)
                font.family: "Figtree"
                font.pixelSize: 13
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            SettingsSection {
                width: tab.width
                title: qsTr("Current configuration")
                subtitle: qsTr("Active provider and runtime details.")
                Repeater {
                    model: tab.viewModel.summaryRows
                    SettingsRow {
                        required property var modelData
                        width: tab.width
                        label: modelData.label
                        showsDivider: modelData.showsDivider
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + ": " + modelData.value
                        Row {
                            spacing: 8
                            Metadata {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.value
                            }
                            Badge {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.badge
                                accented: modelData.accented
                            }
                        }
                    }
                }
                Item { width: 1; height: 18 }
                Row {
                    spacing: 8
                    SettingsSecondaryButton {
                        title: qsTr("Edit configuration")
                        onTriggered: tab.viewModel.editProviderConfiguration(tab.primary)
                    }
                    SettingsSecondaryButton {
                        visible: tab.primary === "local"
                        title: tab.viewModel.localModelActionTitle
                        onTriggered: tab.viewModel.isShowingLocalModelUpgradeSheet = true
                    }
                }
            }

            SettingsSection {
                width: tab.width
                title: qsTr("Connection health")
                subtitle: qsTr("Run a quick test for the primary provider.")
                Column {
                    width: tab.width
                    spacing: 14
                    Text {
                        textFormat: Text.PlainText
                        text: tab.viewModel.connectionHealthLabel
                        color: tab.style.text
                        font.family: "Figtree"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Text {
                        visible: tab.primary === "ombrix"
                        width: tab.width
                        text: qsTr("Hosted cards and transcription run through your Ombrix account.")
                        color: tab.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                    }
                    Column {
                        visible: tab.primary === "openai_compatible"
                        width: tab.width
                        spacing: 10
                        Text {
                            width: tab.width
                            text: qsTr("The setup test sends a small image to verify multimodal support and may incur a provider charge.")
                            color: tab.style.secondary
                            font.family: "Figtree"
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }
                        SettingsSecondaryButton {
                            title: qsTr("Test connection")
                            onTriggered: tab.viewModel.editProviderConfiguration("openai_compatible")
                        }
                    }
                    // The primary provider's connection test: the set-up wizard's own controls.
                    Loader {
                        objectName: "connectionTestSlot"
                        width: tab.width
                        active: tab.primary === "gemini" || tab.primary === "chatgpt" || tab.primary === "claude"
                                || tab.primary === "local"
                        sourceComponent: tab.primary === "gemini" ? geminiTest
                                       : tab.primary === "local" ? localTest : agentTest
                    }
                    Component {
                        id: geminiTest
                        // No key given: the test uses the key in the secret store.
                        Setup.TestConnectionView {
                            width: tab.width
                            dark: tab.dark
                            model: tab.viewModel.selectedGeminiModel
                        }
                    }
                    Component {
                        id: agentTest
                        Setup.VaviVADTestView {
                            width: tab.width
                            dark: tab.dark
                            selectedTool: tab.primary === "chatgpt" ? "codex" : "claude"
                            usesOnboardingStyle: false
                        }
                    }
                    Component {
                        id: localTest
                        Setup.LocalLLMTestView {
                            width: tab.width
                            dark: tab.dark
                            baseURL: tab.viewModel.localTestBaseURL
                            modelId: tab.viewModel.localTestModelID
                            apiKey: tab.viewModel.localTestAPIKey
                            engine: tab.viewModel.localEngine
                            showInputs: tab.viewModel.localEngine === "custom"
                            buttonLabel: qsTr("Test Local API")
                            basePlaceholder: ""
                            modelPlaceholder: ""
                            credentialStorageDescription: qsTr("Stored in the system keyring and sent as a Bearer token for custom endpoints.")
                            requiresMeaningfulResponse: false
                            enforcesLocalLatencyLimit: true
                            onBaseURLEdited: (text) => tab.viewModel.localTestBaseURL = text
                            onModelIdEdited: (text) => tab.viewModel.localTestModelID = text
                            onApiKeyEdited: (text) => tab.viewModel.localTestAPIKey = text
                            onTestCompleted: (passed) => tab.viewModel.handleLocalTestCompletion(passed)
                        }
                    }
                }
            }

            SettingsSection {
                width: tab.width
                title: qsTr("Failover routing")
                subtitle: qsTr("Choose primary and secondary providers.")
                Repeater {
                    model: tab.viewModel.routingRows
                    Item {
                        id: routingRow
                        required property var modelData
                        objectName: "routingRow_" + modelData.provider
                        width: tab.width
                        height: rowColumn.implicitHeight + 28
                        Column {
                            id: rowColumn
                            y: 14
                            width: parent.width
                            spacing: 10
                            RowLayout {
                                width: parent.width
                                spacing: 10
                                Text {
                                    textFormat: Text.PlainText
                                    text: routingRow.modelData.name
                                    color: tab.style.text
                                    font.family: "Figtree"
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    Accessible.role: Accessible.Heading
                                    Accessible.name: text
                                }
                                Item { Layout.fillWidth: true }
                                Badge { text: routingRow.modelData.isPrimary ? qsTr("PRIMARY") : ""; accented: true }
                                Badge { text: routingRow.modelData.isBackup ? qsTr("SECONDARY") : "" }
                                Badge { text: routingRow.modelData.statusBadge }
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: routingRow.modelData.summary
                                color: tab.style.secondary
                                font.family: "Figtree"
                                font.pixelSize: 12
                                wrapMode: Text.WordWrap
                            }
                            Row {
                                spacing: 8
                                SettingsSecondaryButton {
                                    visible: routingRow.modelData.showsSetup
                                    title: qsTr("Setup")
                                    Accessible.name: title + " " + routingRow.modelData.name
                                    onTriggered: tab.viewModel.beginProviderSetupOnly(routingRow.modelData.provider)
                                }
                                SettingsSecondaryButton {
                                    visible: routingRow.modelData.showsEdit
                                    title: qsTr("Edit configuration")
                                    Accessible.name: title + " " + routingRow.modelData.name
                                    onTriggered: tab.viewModel.editProviderConfiguration(routingRow.modelData.provider)
                                }
                                SettingsSecondaryButton {
                                    visible: routingRow.modelData.showsSetPrimary
                                    isDisabled: !routingRow.modelData.setPrimaryEnabled
                                    title: qsTr("Set primary")
                                    Accessible.name: title + " " + routingRow.modelData.name
                                    onTriggered: tab.viewModel.setPrimaryOrSetup(routingRow.modelData.provider)
                                }
                                SettingsSecondaryButton {
                                    visible: routingRow.modelData.showsUnsetSecondary
                                    title: qsTr("Unset secondary")
                                    Accessible.name: title + " " + routingRow.modelData.name
                                    onTriggered: tab.viewModel.clearBackupProvider()
                                }
                                SettingsSecondaryButton {
                                    visible: routingRow.modelData.showsSetSecondary
                                    isDisabled: !routingRow.modelData.setSecondaryEnabled
                                    title: qsTr("Set secondary")
                                    Accessible.name: title + " " + routingRow.modelData.name
                                    onTriggered: tab.viewModel.setSecondaryOrSetup(routingRow.modelData.provider)
                                }
                            }
                        }
                        Rectangle {
                            visible: routingRow.modelData.showsDivider
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: tab.style.divider
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "geminiModelSection"
                visible: tab.primary === "gemini"
                width: tab.width
                title: qsTr("Gemini model preference")
                subtitle: qsTr("Choose which Gemini model Ombrix should prioritize.")
                Column {
                    width: tab.width
                    spacing: 14
                    SegmentedPicker {
                        options: tab.viewModel.geminiModels
                        current: tab.viewModel.selectedGeminiModel
                        onPicked: (id) => {
                            tab.viewModel.selectedGeminiModel = id
                            tab.viewModel.persistGeminiModelSelection(id, "settings")
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: tab.viewModel.geminiFallbackSummary
                        color: tab.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 12
                    }
                    Text {
                        text: qsTr("Ombrix automatically downgrades if your chosen model is rate limited or unavailable.")
                        color: tab.style.meta
                        font.family: "Figtree"
                        font.pixelSize: 11
                    }
                }
            }

            PromptSection {
                objectName: "geminiPromptSection"
                visible: tab.primary === "gemini"
                width: tab.width
                viewModel: tab.viewModel
                title: qsTr("Gemini prompt customization")
                subtitle: qsTr("Override Ombrix's defaults to tailor card generation.")
                intro: qsTr("Overrides apply only when their toggle is on. Unchecked sections fall back to Ombrix's defaults.")
                editors: [
                    { heading: qsTr("Card titles"), description: qsTr("Shape how card titles read and tweak the example list."),
                      switchField: "useCustomGeminiTitlePrompt", textField: "geminiTitlePromptText", defaultKey: "geminiTitle" },
                    { heading: qsTr("Card summaries"), description: qsTr("Control tone and style for the summary field."),
                      switchField: "useCustomGeminiSummaryPrompt", textField: "geminiSummaryPromptText", defaultKey: "geminiSummary" },
                    { heading: qsTr("Detailed summaries"), description: qsTr("Define the minute-by-minute breakdown format and examples."),
                      switchField: "useCustomGeminiDetailedPrompt", textField: "geminiDetailedPromptText", defaultKey: "geminiDetailed" }
                ]
                onReset: tab.viewModel.resetGeminiPromptOverrides()
            }

            PromptSection {
                objectName: "localPromptSection"
                visible: tab.primary === "local"
                width: tab.width
                viewModel: tab.viewModel
                title: qsTr("Local prompt customization")
                subtitle: qsTr("Adjust the prompts used for local timeline summaries.")
                intro: qsTr("Customize the local model prompts for summary and title generation.")
                editors: [
                    { heading: qsTr("Timeline summaries"), description: qsTr("Control how the local model writes its 2-3 sentence card summaries."),
                      switchField: "useCustomOllamaSummaryPrompt", textField: "ollamaSummaryPromptText", defaultKey: "ollamaSummary" },
                    { heading: qsTr("Card titles"), description: qsTr("Adjust the tone and examples for local title generation."),
                      switchField: "useCustomOllamaTitlePrompt", textField: "ollamaTitlePromptText", defaultKey: "ollamaTitle" }
                ]
                onReset: tab.viewModel.resetOllamaPromptOverrides()
            }

            PromptSection {
                objectName: "agentPromptSection"
                visible: tab.viewModel.hasCodexOrClaudeProviderInRouting
                width: tab.width
                viewModel: tab.viewModel
                showsAgentProviderPicker: true
                title: qsTr("ChatGPT and Claude prompt customization")
                subtitle: qsTr("Keep independent card-generation prompts for each CLI provider.")
                intro: qsTr("Overrides apply only when their toggle is on. Unchecked sections fall back to Ombrix's defaults.")
                editors: [
                    { heading: qsTr("Card titles"), description: qsTr("Shape how card titles read and tweak the example list."),
                      switchField: "useCustomAgentTitlePrompt", textField: "agentTitlePromptText", defaultKey: "agentTitle" },
                    { heading: qsTr("Card summaries"), description: qsTr("Control tone and style for the summary field."),
                      switchField: "useCustomAgentSummaryPrompt", textField: "agentSummaryPromptText", defaultKey: "agentSummary" },
                    { heading: qsTr("Detailed summaries"), description: qsTr("Define the minute-by-minute breakdown format and examples."),
                      switchField: "useCustomAgentDetailedPrompt", textField: "agentDetailedPromptText", defaultKey: "agentDetailed" }
                ]
                onReset: tab.viewModel.resetAgentPromptOverrides()
            }
        }
    }
}
