import QtQuick
import QtQuick.Controls
import QtWebEngine
import Ombrix.Components

// The Agents tab: the onboarding page until the dashboard has been opened
// once, then the dashboard page or its start-up panel. The view stays alive
// while other tabs show, so the page is neither stopped nor reloaded.
Item {
    id: root
    objectName: "agentsTab"
    property var model
    readonly property var host: model ? model.host : null
    readonly property string state_: model ? model.state : ""
    readonly property bool onboarding: ["introduction", "failed", "ready", "preparing"].indexOf(state_) >= 0
    Accessible.role: Accessible.Pane
    // Named by the dashboard's own title while its page shows.
    Accessible.name: pageLoader.visible && pageLoader.item && pageLoader.item.title.length > 0 ? pageLoader.item.title : qsTr("Agents")

    onVisibleChanged: if (model) { visible ? model.appear() : model.disappear() }
    Component.onCompleted: if (model && visible) model.appear()
    onModelChanged: if (model && visible) model.appear()

    // The dashboard page, made when the host has an address for it; it loads
    // in the background during set-up and shows once onboarding is done.
    Loader {
        id: pageLoader
        anchors.fill: parent
        active: root.host !== null && root.host.hasPage
        visible: root.state_ === "page"
        sourceComponent: WebEngineView {
            id: web
            objectName: "agentsDashboardPage"
            readonly property int generation: root.host.pageGeneration
            property bool committed: false
            // Under the software renderer the page cannot be see-through, so
            // it lies on the panel's own solid colour.
            backgroundColor: Theme.panelSolid
            Accessible.role: Accessible.Document
            Accessible.name: title.length > 0 ? title : qsTr("Agents dashboard")
            url: root.host.pageUrl
            settings.javascriptCanOpenWindows: false
            settings.localContentCanAccessFileUrls: false
            settings.localContentCanAccessRemoteUrls: false
            Component.onCompleted: {
                const script = WebEngine.script()
                script.name = "ombrixAppearance"
                script.sourceUrl = "qrc:/ombrix/agents/appearance.js"
                script.injectionPoint = WebEngineScript.DocumentReady
                script.worldId = WebEngineScript.MainWorld
                script.runsOnSubFrames = false
                userScripts.insert(script)
            }
            function applyAppearance() { runJavaScript(root.model.darkFlagScript(Theme.isDark)) }
            onLoadingChanged: function(info) {
                if (info.status === WebEngineView.LoadSucceededStatus) {
                    committed = true
                    applyAppearance()
                    root.host.pageFinished(generation)
                } else if (info.status === WebEngineView.LoadFailedStatus) {
                    root.host.pageFailed(generation, info.errorString, !committed)
                }
            }
            onNavigationRequested: function(request) {
                if (!root.host.acceptNavigation(request.url))
                    request.reject()
            }
            onNewWindowRequested: function(request) { root.host.newWindowRequested(request.requestedUrl) }
            onRenderProcessTerminated: function(status, code) { root.host.pageProcessTerminated(generation) }
            // The page gets no device, location or notification rights and
            // picks no files.
            onFeaturePermissionRequested: function(origin, feature) { grantFeaturePermission(origin, feature, false) }
            onFileDialogRequested: function(request) {
                request.accepted = true
                request.dialogReject()
            }
            Connections {
                target: Theme
                function onPaletteChanged() { web.applyAppearance() }
            }
        }
    }

    // Start-up panel: progress or the failure, after onboarding.
    Column {
        objectName: "agentsStartupPanel"
        visible: root.state_ === "panelStarting" || root.state_ === "panelFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Agents")
            font.family: "Instrument Serif"
            font.pixelSize: 32
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        TextEdit {
            objectName: "agentsPanelError"
            visible: root.state_ === "panelFailed"
            width: parent.width
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            text: root.host ? root.host.error : ""
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            visible: root.state_ === "panelFailed"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Button {
                objectName: "agentsPanelRetry"
                text: qsTr("Try again")
                Accessible.name: text
                Accessible.onPressAction: root.model.retryFromPanel()
                onClicked: root.model.retryFromPanel()
            }
            AgentsLink { model: root.model }
        }
        BusyIndicator {
            visible: root.state_ === "panelStarting"
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            visible: root.state_ === "panelStarting"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Starting Tracemill…")
            font.family: "Figtree"
            font.pixelSize: 15
            color: Theme.textPrimary
        }
        Text {
            visible: root.state_ === "panelStarting"
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("The first launch downloads Tracemill. Node.js and npm are required.") + "\n" + (root.model ? root.model.downloadNote : "")
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }

    AgentsOnboardingPage {
        visible: root.onboarding || root.state_ === "unconfigured"
        anchors.fill: parent
        model: root.model
    }
}
