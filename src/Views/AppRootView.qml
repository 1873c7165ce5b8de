import QtQuick
import QtQuick.Controls
import "Main"

// The root of the window once onboarding is done: the main view, with the
// release-notes sheet over it.
Item {
    MainView {
        anchors.fill: parent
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
