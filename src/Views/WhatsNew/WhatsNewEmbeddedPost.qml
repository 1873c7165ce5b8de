import QtQuick
import QtWebEngine
import QtWebChannel

// The release note's post in a small web view of its own: an off-the-record
// profile (nothing kept on disk), our page around the configured address and
// nothing else. A click on a link, or a page asking for a window, goes to the
// sheet, which opens the address outside; the view itself never navigates.
// The page's messages come over the web channel's "embed" object.
Item {
    id: post
    // The sheet's WhatsNewSheetModel; the web view is made only with one, and
    // never where no web page can be made (Chromium would end the program).
    property var sheet: null

    Loader {
        anchors.fill: parent
        active: post.sheet !== null && post.sheet.embedUnavailableDetail.length === 0
        sourceComponent: WebEngineView {
            id: view
            readonly property var sheet: post.sheet
            backgroundColor: "white"
            profile: WebEngineProfile { offTheRecord: true }
            settings.javascriptCanOpenWindows: false
            settings.localContentCanAccessRemoteUrls: false
            settings.localContentCanAccessFileUrls: false
            settings.playbackRequiresUserGesture: true
            settings.errorPageEnabled: false
            settings.showScrollBars: false
            webChannel: WebChannel { id: channel }
            Accessible.name: qsTr("Embedded post")

            QtObject {
                id: embed
                function post(message) { if (view.sheet) view.sheet.embedMessage(message) }
            }

            Component.onCompleted: {
                userScripts.collection = [
                    { name: "qwebchannel", sourceUrl: "qrc:///qtwebchannel/qwebchannel.js",
                      injectionPoint: WebEngineScript.DocumentCreation, worldId: WebEngineScript.MainWorld }
                ]
                channel.registerObject("embed", embed)
                if (sheet)
                    loadHtml(sheet.embedHTML, sheet.embedBaseURL)
            }
            onNavigationRequested: request => {
                if (request.navigationType === WebEngineNavigationRequest.LinkClickedNavigation) {
                    request.action = WebEngineNavigationRequest.IgnoreRequest
                    if (view.sheet)
                        view.sheet.embedLinkRequested(request.url)
                }
            }
            onNewWindowRequested: request => {
                if (view.sheet)
                    view.sheet.embedLinkRequested(request.requestedUrl)
            }
            // Our own page reports itself (its widget script's error); a
            // failed navigation to anywhere else counts as a failure too.
            onLoadingChanged: info => {
                if (info.status === WebEngineView.LoadFailedStatus && view.sheet
                        && info.url.toString() !== view.sheet.embedBaseURL.toString())
                    view.sheet.embedMessage({ event: "failed" })
            }
        }
    }
}
