import QtQuick
import QtQuick.Controls
import "Main"
import "Goals"

// The root of the window once onboarding is done: the main view, with the
// day-goal flow and the release-notes sheet over it.
Item {
    MainView {
        anchors.fill: parent
    }
    // The day-goal flow over everything else while a presentation is held.
    Loader {
        objectName: "goalFlowLoader"
        anchors.fill: parent
        z: 3
        active: rootView.goalFlow !== null
        sourceComponent: DayGoalFlowOverlay {
            flow: rootView.goalFlow
        }
    }
    WhatsNewSheet {
        id: whatsNew
        note: rootView.whatsNewNote
        onCloseRequested: if (rootView.hasWhatsNewNote) rootView.closeWhatsNew()
        Connections {
            target: rootView
            function onWhatsNewNoteChanged() {
                if (rootView.hasWhatsNewNote)
                    whatsNew.open()
                else
                    whatsNew.close()
            }
        }
    }

    Component.onCompleted: rootView.rootViewAppeared()
}
