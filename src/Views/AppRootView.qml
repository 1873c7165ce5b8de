import QtQuick
import QtQuick.Controls

// The root of the window once onboarding is done. The timeline and the other
// screens are not part of this build yet.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ombrix"
            font.pixelSize: 32
            color: scene.textColor
        }
        Label {
            objectName: "recordingStatus"
            anchors.horizontalCenter: parent.horizontalCenter
            text: scene.recordingStatusText
            color: scene.secondaryTextColor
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
