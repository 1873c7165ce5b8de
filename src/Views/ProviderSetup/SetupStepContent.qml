import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Settings as Settings

// The current step of the wizard, by its kind: instructions, the key field
// with the model choice, the engine choice, the model installation, the tool
// detection, a command to copy, or an information step whose lower half holds
// the connection test.
Item {
    id: content
    property var setupState
    property string providerType
    readonly property var step: setupState ? setupState.currentStep : ({})
    readonly property string kind: step.contentType || "information"
    readonly property bool isTestStep: step.id === "verify" || step.id === "test"
    readonly property color textColor: "#333333"
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    component Heading: Text {
        textFormat: Text.PlainText
        width: Math.min(content.width, 600)
        wrapMode: Text.WordWrap
        font.family: "Figtree"; font.pixelSize: 24; font.weight: Font.DemiBold
        color: content.textColor
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component SubHeading: Text {
        textFormat: Text.PlainText
        width: content.width
        wrapMode: Text.WordWrap
        font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
        color: content.textColor
    }
    component Body: Text {
        textFormat: Text.PlainText
        width: Math.min(content.width, 500)
        wrapMode: Text.WordWrap
        font.family: "Figtree"; font.pixelSize: 14
        color: content.textColor
    }
    component Note: Text {
        textFormat: Text.PlainText
        width: content.width
        wrapMode: Text.WordWrap
        font.family: "Figtree"; font.pixelSize: 13
        color: content.textColor
    }

    Loader {
        id: loader
        width: content.width
        sourceComponent: content.kind === "apiKeyInstructions" ? keyInstructions
                       : content.kind === "apiKeyInput" ? keyInput
                       : content.kind === "localChoice" ? localChoice
                       : content.kind === "localModelInstall" ? localModelInstall
                       : content.kind === "cliDetection" ? cliDetection
                       : content.kind === "terminalCommand" ? terminalCommand
                       : content.kind === "modelDownload" ? modelDownload
                       : content.step.id === "complete" ? doneInformation
                       : information
    }

    Component {
        id: terminalCommand
        Column {
            spacing: 24
            TerminalCommandView {
                width: content.width
                title: qsTr("Terminal command:")
                subtitle: qsTr("Copy the code below and try running it in your terminal")
                command: content.step.command
            }
        }
    }

    Component {
        id: modelDownload
        Column {
            spacing: 24
            Column {
                spacing: 8
                Heading { text: qsTr("Download the AI model") }
                Body { text: qsTr("This model enables Ombrix to understand what's on your screen") }
            }
            TerminalCommandView {
                width: content.width
                title: qsTr("Run this command:")
                subtitle: qsTr("This will download the %1 model (about 5GB)").arg("Qwen3-VL 4B")
                command: content.step.command
            }
        }
    }

    Component {
        id: information
        Column {
            id: informationStep
            spacing: 24
            // On the last step (doneInformation).
            readonly property bool claimsDone: content.step.id === "complete"
            Column {
                spacing: 12
                Heading {
                    visible: (content.step.heading || "").trim().length > 0
                    text: content.step.heading || ""
                    Accessible.ignored: informationStep.claimsDone
                }
                Text {
                    textFormat: Text.PlainText
                    visible: (content.step.body || "").trim().length > 0
                    width: Math.min(content.width, 500)
                    wrapMode: Text.WordWrap
                    text: content.step.body || ""
                    font.family: "Figtree"; font.pixelSize: 16
                    color: content.textColor
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: informationStep.claimsDone
                }
                Text {
                    visible: (content.step.body || "").trim().length > 0 && content.step.id === "intro"
                             && content.providerType === "local"
                    width: Math.min(content.width, 500)
                    wrapMode: Text.WordWrap
                    textFormat: Text.MarkdownText
                    text: qsTr("Advanced users can pick any **vision-capable** LLM, but we strongly recommend using Qwen3-VL 4B based on our internal benchmarks.")
                    font.family: "Figtree"; font.pixelSize: 16
                    color: content.textColor
                }
            }
            Column {
                visible: content.isTestStep
                width: content.width
                spacing: 16
                padding: 6
                Loader {
                    width: content.width - 12
                    active: content.isTestStep
                    sourceComponent: content.providerType === "gemini" ? geminiTest
                                   : (content.providerType === "chatgpt" || content.providerType === "claude") ? agentTest
                                   : content.providerType === "openai_compatible" ? endpointTest
                                   : localTest
                }
            }
        }
    }

    // The last step's words ("All set!", "… is now configured and ready …")
    // speak of a set-up already done, which it is only once "Complete setup"
    // has saved it, and then the set-up closes: a screen reader is not given
    // them, neither on the step, nor while the save runs, nor after one that
    // failed (as it reads the sheet the keyboard comes back into); once the
    // save has worked, the host tells them (the state's savedNotice). The
    // step is made anew, so that no node of the step before, which a screen
    // reader may still hold, takes its words.
    Component { id: doneInformation; Loader { sourceComponent: information } }

    Component {
        id: geminiTest
        TestConnectionView {
            apiKey: content.setupState.apiKey
            model: content.setupState.geminiModel
            onTestCompleted: (passed) => content.setupState.recordTestResult(passed)
        }
    }

    Component {
        id: agentTest
        VaviVADTestView {
            selectedTool: content.setupState.preferredCLITool
            usesOnboardingStyle: true
            onTestCompleted: (passed) => content.setupState.recordTestResult(passed)
        }
    }

    Component {
        id: endpointTest
        Column {
            spacing: 12
            Settings.SegmentedPicker {
                dark: false // the wizard is always drawn light
                accessibleLabel: qsTr("Endpoint")
                options: [{ id: "openrouter", name: qsTr("OpenRouter") }, { id: "custom", name: qsTr("Custom") }]
                current: content.setupState.openAICompatiblePreset === "openrouter" ? "openrouter" : "custom"
                onPicked: (id) => content.setupState.choosePreset(id)
            }
            LocalLLMTestView {
                width: content.width - 12
                baseURL: content.setupState.openAICompatibleBaseURL
                modelId: content.setupState.openAICompatibleModelID
                apiKey: content.setupState.openAICompatibleAPIKey
                engine: "custom"
                showInputs: true
                buttonLabel: qsTr("Test endpoint")
                basePlaceholder: "https://openrouter.ai/api/v1"
                modelPlaceholder: "openai/gpt-5.6-sol"
                credentialStorageDescription: qsTr("Stored safely in your keyring and sent only to this endpoint as a Bearer token.")
                requiresMeaningfulResponse: true
                enforcesLocalLatencyLimit: false
                onBaseURLEdited: (text) => content.setupState.openAICompatibleBaseURL = text
                onModelIdEdited: (text) => content.setupState.openAICompatibleModelID = text
                onApiKeyEdited: (text) => content.setupState.openAICompatibleAPIKey = text
                onTestCompleted: (passed) => content.setupState.recordTestResult(passed)
            }
        }
    }

    Component {
        id: localTest
        Column {
            spacing: 16
            Column {
                spacing: 12
                Text {
                    text: qsTr("Which tool are you using?")
                    font.family: "Figtree"; font.pixelSize: 14
                    color: content.textColor
                }
                Settings.SegmentedPicker {
                    dark: false // the wizard is always drawn light
                    accessibleLabel: qsTr("Engine")
                    options: [{ id: "lmstudio", name: qsTr("LM Studio") }, { id: "custom", name: qsTr("Custom model") }]
                    current: content.setupState.localEngine
                    onPicked: (id) => content.setupState.selectEngine(id)
                }
            }
            LocalLLMTestView {
                width: content.width - 12
                baseURL: content.setupState.localBaseURL
                modelId: content.setupState.localModelId
                apiKey: content.setupState.localAPIKey
                engine: content.setupState.localEngine
                showInputs: content.setupState.localEngine === "custom"
                buttonLabel: qsTr("Test Local API")
                credentialStorageDescription: qsTr("Stored in your keyring and sent as a Bearer token for custom endpoints.")
                requiresMeaningfulResponse: false
                enforcesLocalLatencyLimit: true
                onBaseURLEdited: (text) => content.setupState.localBaseURL = text
                onModelIdEdited: (text) => content.setupState.localModelId = text
                onApiKeyEdited: (text) => content.setupState.localAPIKey = text
                onTestCompleted: (passed) => content.setupState.recordTestResult(passed)
            }
        }
    }

    Component {
        id: keyInstructions
        Column {
            spacing: 24
            Column {
                spacing: 8
                Heading { text: qsTr("Get your Gemini API key") }
                Body { text: qsTr("A Gemini API key lets you run Ombrix for free. All you need is a Google account - no credit card required.") }
            }
            Column {
                topPadding: 12
                bottomPadding: 12
                spacing: 16
                Row {
                    spacing: 12
                    Body { width: 20; text: "1." }
                    C.AbstractButton {
                        id: studioLink
                        text: qsTr("Visit Google AI Studio (aistudio.google.com)")
                        Accessible.role: Accessible.Link
                        Accessible.name: text
                        Accessible.onPressAction: content.setupState.openPage("googleAIStudio")
                        onClicked: content.setupState.openPage("googleAIStudio")
                        background: Item {}
                        contentItem: Text {
                            textFormat: Text.StyledText
                            text: qsTr("Visit Google AI Studio ") + "<u><font color=\"#FF6B05\">(aistudio.google.com)</font></u>"
                            font.family: "Figtree"; font.pixelSize: 14
                            color: content.textColor
                        }
                        PointingHandCursor {}
                    }
                }
                Row {
                    spacing: 12
                    Body { width: 20; text: "2." }
                    Body { text: qsTr("Click \"Create API key\" in the top right") }
                }
                Row {
                    spacing: 12
                    Body { width: 20; text: "3." }
                    Body { text: qsTr("Create a new API key and copy it") }
                }
            }
            AccentButton {
                title: qsTr("Open Google AI Studio")
                systemImage: "safari"
                onActivated: content.setupState.openPage("googleAIStudio")
            }
        }
    }

    Component {
        id: keyInput
        Column {
            spacing: 24
            APIKeyInputView {
                width: Math.min(content.width, 560)
                apiKey: content.setupState.apiKey
                title: qsTr("Enter your API key:")
                subtitle: qsTr("Paste your Gemini API key below")
                placeholder: "AI..."
                validate: function(key) { return content.setupState.geminiKeyValidation(key) }
                describe: function(key) { return content.setupState.geminiKeyHint(key) }
                onEdited: (text) => content.setupState.editApiKey(text)
            }
            Rectangle {
                visible: content.setupState.geminiAPIKeySaveError.length > 0
                width: bannerRow.implicitWidth + 32
                height: bannerRow.implicitHeight + 20
                radius: 4
                color: Qt.rgba(0.914, 0.082, 0.082, 0.1)
                border.width: 1
                border.color: Qt.rgba(0.914, 0.082, 0.082, 0.3)
                Row {
                    id: bannerRow
                    anchors.centerIn: parent
                    spacing: 8
                    SymbolImage { name: "exclamationmark.triangle.fill"; color: "#E91515"; size: 12; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        textFormat: Text.PlainText
                        text: content.setupState.geminiAPIKeySaveError
                        font.family: "Figtree"; font.pixelSize: 13
                        color: "#E91515"
                    }
                }
            }
            Column {
                spacing: 12
                width: content.width
                SubHeading { text: content.setupState.geminiModelAdvice }
                Settings.SegmentedPicker {
                    dark: false // the wizard is always drawn light
                    accessibleLabel: qsTr("Gemini model")
                    options: content.setupState.geminiModelLabels.map((name, i) => ({ id: String(i), name: name }))
                    current: String(content.setupState.geminiModelIndex)
                    onPicked: (id) => content.setupState.selectGeminiModelAt(Number(id))
                }
                Text {
                    textFormat: Text.PlainText
                    text: content.setupState.geminiFallbackSummary
                    font.family: "Figtree"; font.pixelSize: 13
                    color: "#727272"
                }
            }
        }
    }

    Component {
        id: localChoice
        Column {
            spacing: 20
            Column {
                spacing: 8
                Heading { text: qsTr("Choose your local AI engine") }
                Body { text: qsTr("For local use, LM Studio is the most reliable; Ollama has a known thinking bug in onboarding (can't turn thinking off) and performance is unreliable.") }
            }
            AccentButton {
                title: qsTr("Download LM Studio")
                systemImage: "desktopcomputer"
                horizontalPadding: 18
                onActivated: content.setupState.chooseLMStudioAndOpenDownload()
            }
            Note { text: qsTr("Already have a local server? Make sure it’s OpenAI-compatible. You can set a custom base URL in the next step.") }
        }
    }

    Component {
        id: localModelInstall
        Column {
            spacing: 16
            Heading { text: qsTr("Install Qwen3-VL 4B") }
            Column {
                visible: content.setupState.localEngine === "ollama"
                spacing: 16
                width: content.width
                Body { text: qsTr("After installing Ollama, run this in your terminal to download the model (≈5GB):") }
                TerminalCommandView {
                    width: content.width
                    title: qsTr("Run this command:")
                    subtitle: qsTr("Downloads Qwen3 Vision 4B for Ollama")
                    command: "ollama pull qwen3-vl:4b"
                }
            }
            Column {
                visible: content.setupState.localEngine === "lmstudio"
                spacing: 16
                Body { text: qsTr("After installing LM Studio, download the recommended model:") }
                AccentButton {
                    title: qsTr("Download Qwen3-VL 4B in LM Studio")
                    systemImage: "arrow.down.circle.fill"
                    onActivated: content.setupState.openPage("lmStudioModel")
                }
                Column {
                    topPadding: 4
                    spacing: 6
                    Note { text: qsTr("This will open LM Studio and prompt you to download the model (≈3GB).") }
                    Note { text: qsTr("Once downloaded, turn on 'Local Server' in LM Studio (default %1)").arg("http://127.0.0.1:1234") }
                }
                Column {
                    topPadding: 8
                    spacing: 4
                    Text { text: qsTr("Manual setup:"); font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#727272" }
                    Text { text: qsTr("1. Open LM Studio → Models tab"); font.family: "Figtree"; font.pixelSize: 12; color: "#727272" }
                    Text { text: qsTr("2. Search for 'Qwen3-VL-4B' and install the Instruct variant"); font.family: "Figtree"; font.pixelSize: 12; color: "#727272" }
                }
            }
            Column {
                visible: content.setupState.localEngine === "custom"
                spacing: 8
                SubHeading { text: qsTr("Use any OpenAI-compatible VLM") }
                Body { text: qsTr("Make sure your server exposes the OpenAI Chat Completions API and has Qwen3-VL 4B (or Qwen2.5-VL 3B if you need the legacy model) installed.") }
            }
        }
    }

    Component {
        id: cliDetection
        VaviVADDetectionStepView {
            width: content.width
            codexStatus: content.setupState.codexStatus
            claudeStatus: content.setupState.claudeStatus
            codexStatusLabel: content.setupState.codexStatusLabel
            claudeStatusLabel: content.setupState.claudeStatusLabel
            codexAvailable: content.setupState.codexAvailable
            claudeAvailable: content.setupState.claudeAvailable
            isChecking: content.setupState.isCheckingCLIStatus
            selectedTool: content.setupState.preferredCLITool
            onRetry: content.setupState.refreshCLIStatuses("manual_recheck")
            onInstall: (tool) => content.setupState.openPage(tool)
            onSelectTool: (tool) => content.setupState.selectPreferredCLITool(tool)
            Component.onCompleted: Qt.callLater(content.setupState.ensureCLICheckStarted)
        }
    }
}
