import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Goals
import Ombrix.WhatsNew

// The root of the window once onboarding is done: the main view, with the
// day-goal flow and the release-notes sheet over it.
Item {
    // The page the window shows beside the sidebar (its first control takes
    // the keyboard when the window goes to it, or when what had it is gone).
    readonly property Item page: mainArea.page
    MainView {
        id: mainArea
        anchors.fill: parent
    }
    // The day-goal flow over everything else while a presentation is held.
    Loader {
        id: goalFlowLoader
        objectName: "goalFlowLoader"
        anchors.fill: parent
        z: 3
        active: rootView.goalFlow !== null
        sourceComponent: DayGoalFlowOverlay {
            flow: rootView.goalFlow
        }
    }
    // The flow takes the keyboard while it shows, on its screen's button or
    // first control, and Tab stays inside it; not while the release notes
    // show over it, which have the keyboard then. (The day panel gives the
    // keyboard back once it has gone.)
    FocusHandOff {
        active: goalFlowLoader.active && !whatsNewLoader.sheetVisible
        scope: goalFlowLoader.item
        initial: goalFlowLoader.item ? goalFlowLoader.item.primaryControl : null
        modal: true
    }
    // The sheet follows the controller's note: a window built again while a
    // note is still open shows it again, and closing it goes through the
    // sheet's own dismissal. It is built only while a note is open or the
    // sheet is still closing: most windows never show one.
    Item {
        id: whatsNewHost
        anchors.fill: parent
        Loader {
            id: whatsNewLoader
            property bool sheetVisible: false
            active: rootView.whatsNewSheet !== null || sheetVisible
            sourceComponent: WhatsNewSheet {
                id: whatsNew
                parent: whatsNewHost
                sheet: rootView.whatsNewSheet
                onVisibleChanged: whatsNewLoader.sheetVisible = visible
                function follow() {
                    if (rootView.whatsNewSheet !== null)
                        open()
                    else
                        close()
                }
                Connections {
                    target: rootView
                    function onWhatsNewNoteChanged() { whatsNew.follow() }
                }
                // (Once this view has been placed in its window.)
                Component.onCompleted: Qt.callLater(follow)
            }
        }
    }

    // The sheet takes the keyboard while it shows, on its first control, and
    // Tab stays inside it; once it has gone, the keyboard goes back to what
    // had it, or to the page when the sheet came by itself.
    FocusHandOff {
        active: whatsNewLoader.sheetVisible
        scope: whatsNewLoader.item ? whatsNewLoader.item.contentItem : null
        modal: true
        fallback: mainArea.page
    }

    Component.onCompleted: rootView.rootViewAppeared()
}
