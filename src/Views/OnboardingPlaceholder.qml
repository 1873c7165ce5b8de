import QtQuick
import QtQuick.Controls

// Onboarding is not part of this build yet; recording stays off until it is done.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Welcome to Ombrix")
            font.pixelSize: 32
            color: scene.textColor
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Set-up is not available in this version.")
            color: scene.secondaryTextColor
        }
    }
}
