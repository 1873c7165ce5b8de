import QtQuick
import QtQuick.Window
import QtWebEngine
import QtWebChannel

// Keeps the support page's web view for the rest of the run once the support
// chat has started: hidden here, and borrowed by the Support tab while it is
// shown (the page is neither stopped nor reloaded between visits).
Item {
    id: host
    objectName: "supportChatHost"
    // A SupportChatConnection.
    property var connection: null
    visible: false

    // The view exists only with a connection to serve.
    Loader {
        active: host.connection !== null
        sourceComponent: webViewComponent
    }

    Component {
        id: webViewComponent
        WebEngineView {
            id: webView
            objectName: "supportChatWebView"
            width: 680
            height: 480
            backgroundColor: "transparent"
            profile: WebEngineProfile {
                storageName: "SupportChat"
                offTheRecord: false
            }
            settings.javascriptCanOpenWindows: false
            settings.localContentCanAccessRemoteUrls: false
            settings.localContentCanAccessFileUrls: false
            settings.playbackRequiresUserGesture: true
            settings.errorPageEnabled: false
            webChannel: WebChannel { id: channel }
            Accessible.name: qsTr("Support chat")

            // Shown in a window that is neither hidden nor minimised.
            readonly property bool shownToPerson: visible && Window.window !== null
                                                  && Window.window.visibility !== Window.Minimized
                                                  && Window.window.visibility !== Window.Hidden
            onShownToPersonChanged: host.connection.setViewShown(shownToPerson)

            Component.onCompleted: {
                // The channel's script, the shim the focus page uses too, then the
                // page's configuration and handler names, in the page's own world
                // before any of its scripts run.
                userScripts.collection = [
                    { name: "qwebchannel", sourceUrl: "qrc:///qtwebchannel/qwebchannel.js",
                      injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld },
                    { name: "ombrixChannelShim", sourceUrl: "qrc:/ombrix/flow/bridge-shim.js",
                      injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld },
                    { name: "ombrixSupportConfig", sourceCode: host.connection.configScript,
                      injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld }
                ]
                // The shim looks for the object under this name.
                channel.registerObject("flow", host.connection.endpoint)
                host.connection.setViewShown(shownToPerson)
                url = host.connection.pageUrl
                host.connection.view = webView
            }
            Component.onDestruction: if (host.connection && host.connection.view === webView) host.connection.view = null

            Connections {
                target: host.connection
                function onRunScript(script) { webView.runJavaScript(script) }
                function onLoadRequested() {
                    if (webView.url.toString() === host.connection.pageUrl.toString())
                        webView.reload()
                    else
                        webView.url = host.connection.pageUrl
                }
            }
            onUrlChanged: host.connection.pageAddressChanged(url)
            onLoadingChanged: loadingInfo => {
                if (loadingInfo.status === WebEngineView.LoadFailedStatus)
                    host.connection.loadFinished(true, loadingInfo.errorCode)
            }
            onNavigationRequested: request => {
                if (!host.connection.navigationAllowed(request.url,
                        request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation, request.isMainFrame))
                    request.reject()
            }
            onNewWindowRequested: request => host.connection.newWindowRequested(request.requestedUrl)
            onRenderProcessTerminated: (status, code) => host.connection.contentProcessEnded()
        }
    }
}
