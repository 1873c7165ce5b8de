import QtQuick
import Ombrix.Components

// "You are ready to go!": the logo, a note on how long the journal needs,
// and "Launch Ombrix", which finishes onboarding.
Item {
    id: view
    signal finishRequested()

    Column {
        id: block
        anchors.centerIn: parent
        width: Math.min(720, view.width) - 96
        spacing: 16

        Image {
            objectName: "completionLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            // The logo is square; its size does not wait for the picture.
            width: 64
            height: 64
            sourceSize: Qt.size(128, 128)
            fillMode: Image.PreserveAspectFit
            source: "qrc:/ombrix/menubar/OmbrixLogo.svg"
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Ombrix")
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("You are ready to go!")
                font.family: "Instrument Serif"; font.pixelSize: 36
                color: Qt.rgba(0, 0, 0, 0.9)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: qsTr("To get useful insights, let Ombrix run in the background for an hour or two to gather enough context, then check back in.")
                font.family: "Figtree"; font.pixelSize: 15
                color: Qt.rgba(0, 0, 0, 0.6)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
        // With the spacing on both sides: 16 points more above the button.
        Item { width: 1; height: 0 }
        OnboardingPrimaryButton {
            objectName: "launchButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Launch Ombrix")
            horizontalPadding: 40
            verticalPadding: 14
            minWidth: 200
            labelWeight: Font.DemiBold
            onActivated: view.finishRequested()
        }
    }
}
