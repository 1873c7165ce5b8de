import QtQuick
import QtQuick.Controls
import QtWebEngine
import QtWebChannel
import Ombrix.Components

// The Flow tab: the focus page in a web view, with a progress indicator over
// it while it loads and the error card when loading fails. Until the
// account's stored session has been read only the progress indicator shows.
Item {
    id: root
    objectName: "flowView"
    // A FlowTabModel, made for this visit.
    property var tab: null
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Flow")

    BusyIndicator {
        objectName: "flowAccountProgress"
        anchors.centerIn: parent
        visible: root.tab !== null && root.tab.isWaitingForAccount
        running: visible
        Accessible.name: qsTr("Loading")
    }

    Item {
        id: webContent
        objectName: "flowWebContent"
        anchors.fill: parent
        readonly property bool active: root.tab !== null && root.tab.page !== null
        // Each connection (a new one after "Retry") gets a web view of its own.
        Repeater {
            model: webContent.active ? [root.tab.page] : []
            delegate: WebEngineView {
                id: webView
                objectName: "flowWebView"
                anchors.fill: parent
                readonly property var connection: modelData
                // The page's colours follow the window's appearance.
                readonly property bool darkAppearance: Theme.isDark
                onDarkAppearanceChanged: {
                    userScripts.collection = webView.pageScripts()
                    runJavaScript(root.tab.appearanceScript(darkAppearance))
                }
                function pageScripts() {
                    // The page's "flow" handler: the channel's script and our shim,
                    // in the page's own world before any of its scripts run; and
                    // the window's appearance on the page's root element.
                    return [
                        { name: "qwebchannel", sourceUrl: "qrc:///qtwebchannel/qwebchannel.js",
                          injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld },
                        { name: "ombrixFlowShim", sourceUrl: "qrc:/ombrix/flow/bridge-shim.js",
                          injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld },
                        { name: "ombrixAppearance", sourceCode: root.tab.appearanceScript(darkAppearance),
                          injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld }
                    ]
                }
                opacity: root.tab.isLoaded ? 1 : 0
                backgroundColor: "transparent"
                settings.javascriptCanOpenWindows: false
                settings.localContentCanAccessRemoteUrls: false
                settings.localContentCanAccessFileUrls: false
                settings.playbackRequiresUserGesture: true
                // A failed load shows the tab's own card, not Chromium's page.
                settings.errorPageEnabled: false
                webChannel: WebChannel { id: channel }
                Component.onCompleted: {
                    userScripts.collection = pageScripts()
                    channel.registerObject("flow", connection.endpoint)
                    url = root.tab.pageUrl
                }
                Connections {
                    target: webView.connection
                    function onRunScript(script) { webView.runJavaScript(script) }
                }
                onUrlChanged: if (connection) connection.pageAddressChanged(url)
                onLoadingChanged: loadingInfo => {
                    if (connection)
                        connection.loadFinished(loadingInfo.status === WebEngineView.LoadFailedStatus,
                                                loadingInfo.errorCode, loadingInfo.errorString)
                }
                onNavigationRequested: request => {
                    if (!connection.navigationAllowed(request.url, request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation))
                        request.action = WebEngineNavigationRequest.IgnoreRequest
                }
                onNewWindowRequested: request => connection.newWindowRequested(request.requestedUrl)
                onFeaturePermissionRequested: (securityOrigin, feature) => {
                    const decision = connection.mediaDecision(securityOrigin, feature === WebEngineView.MediaAudioCapture)
                    if (decision === "ask")
                        microphoneCard.ask(webView, securityOrigin, feature)
                    else
                        grantFeaturePermission(securityOrigin, feature, decision === "grant")
                }
            }
        }
    }

    BusyIndicator {
        objectName: "flowPageProgress"
        anchors.centerIn: parent
        visible: webContent.active && root.tab.loadState === "loading"
        running: visible
        Accessible.name: qsTr("Loading Flow")
    }

    // The error card.
    Column {
        objectName: "flowErrorCard"
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 48)
        spacing: 16
        // Also without any web view, when none can be made here.
        visible: root.tab !== null && root.tab.loadState === "failed"

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.tab ? root.tab.failureSymbol : "wifi.slash"
            size: 40
            color: Theme.textMuted
        }
        Text {
            objectName: "flowErrorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: qsTr("Couldn't load Flow")
            font.family: "Figtree"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "flowErrorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.tab ? root.tab.failureMessage : ""
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SurfaceButton {
            objectName: "flowRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.tab !== null && root.tab.canRetry
            text: qsTr("Retry")
            fillColor: Theme.accent
            foregroundColor: "white"
            cornerRadius: 8
            horizontalPadding: 18
            verticalPadding: 8
            onActivated: root.tab.retry()
            Text {
                textFormat: Text.PlainText
                text: qsTr("Retry")
                font.family: "Figtree"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }

    // Without the distraction agent's program the session runs without
    // nudges: the tab says so under the page.
    Rectangle {
        objectName: "flowAgentNotice"
        visible: root.tab !== null && root.tab.agentNotice.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(520, parent.width - 48)
        height: noticeRow.implicitHeight + 24
        radius: 10
        color: Theme.popoverFill
        border.color: Theme.popoverBorder
        Row {
            id: noticeRow
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28
            spacing: 10
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 16
                color: Theme.textSecondary
            }
            Text {
                width: parent.width - 26
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.tab ? root.tab.agentNotice : ""
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // The page asks for the microphone: the person answers once per page.
    Rectangle {
        id: microphoneCard
        objectName: "flowMicrophoneCard"
        property var view: null
        property url origin
        property int feature: 0
        function ask(webView, securityOrigin, requested) {
            view = webView
            origin = securityOrigin
            feature = requested
        }
        function answer(allow) {
            const granted = root.tab.answerMicrophone(allow)
            if (view)
                view.grantFeaturePermission(origin, feature, granted)
            view = null
        }
        visible: root.tab !== null && root.tab.microphoneQuestion.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(420, parent.width - 48)
        height: microphoneColumn.implicitHeight + 32
        radius: 10
        color: Theme.popoverFill
        border.color: Theme.popoverBorder
        Column {
            id: microphoneColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.tab ? root.tab.microphoneQuestion : ""
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textPrimary
            }
            Row {
                spacing: 10
                anchors.right: parent.right
                SurfaceButton {
                    objectName: "flowMicrophoneDeny"
                    text: qsTr("Don't Allow")
                    fillColor: Theme.secondaryButtonFill
                    foregroundColor: Theme.secondaryButtonText
                    borderColor: Theme.secondaryButtonBorder
                    horizontalPadding: 14
                    verticalPadding: 6
                    showShadow: false
                    onActivated: microphoneCard.answer(false)
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Don't Allow")
                        font.family: "Figtree"
                        font.pixelSize: 13
                        color: Theme.secondaryButtonText
                    }
                }
                SurfaceButton {
                    objectName: "flowMicrophoneAllow"
                    text: qsTr("Allow")
                    fillColor: Theme.accent
                    foregroundColor: "white"
                    horizontalPadding: 14
                    verticalPadding: 6
                    onActivated: microphoneCard.answer(true)
                    Text {
                        textFormat: Text.PlainText
                        text: qsTr("Allow")
                        font.family: "Figtree"
                        font.pixelSize: 13
                        color: "white"
                    }
                }
            }
        }
    }
}
