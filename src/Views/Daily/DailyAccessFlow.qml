import QtQuick
import QtQuick.Layouts
import Ombrix.Components

// The lock screen of the Daily tab: the intro, the notification step and the
// provider step. Every text and flag comes from the page model.
Rectangle {
    id: root
    property var model
    // The model, or empty defaults until one is given.
    readonly property var pageModel: model ? model : defaults
    property DailyPageDefaults defaults: DailyPageDefaults {}
    color: Theme.panelSolid
    Accessible.role: Accessible.Pane
    Accessible.name: "Daily"

    Column {
        id: steps
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 16

        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.family: "Instrument Serif"
            font.pixelSize: 32
            color: Theme.textPrimary
            text: root.pageModel.accessStep === "intro" ? "Ombrix Daily"
                  : root.pageModel.accessStep === "notifications" ? "Turn on notifications to unlock Daily"
                  : "Pick your Daily provider"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        // Intro.
        Column {
            visible: root.pageModel.accessStep === "intro"
            width: parent.width
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: "Figtree"
                font.pixelSize: 14
                color: Theme.textSecondary
                text: root.pageModel.betaNotice
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                text: "Daily unlocks after 5 hours of analyzed timeline data. " + root.pageModel.progressText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            DailyActionButton {
                objectName: "unlockDailyButton"
                anchors.horizontalCenter: parent.horizontalCenter
                primary: true
                text: "Unlock Daily"
                enabled: root.pageModel.canRequestAccess
                onClicked: {
                    root.pageModel.triggerConfetti()
                    root.pageModel.startAccessFlow()
                }
            }
        }

        // Notifications.
        Column {
            visible: root.pageModel.accessStep === "notifications"
            width: parent.width
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: "Figtree"
                font.pixelSize: 14
                color: Theme.textSecondary
                text: "Ombrix uses notifications to tell you when your recap is ready. " + root.pageModel.notificationMessage
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                DailyActionButton {
                    primary: true
                    text: root.pageModel.notificationButtonTitle
                    enabled: !root.pageModel.notificationButtonsDisabled
                    onClicked: root.pageModel.handleNotificationAction()
                }
                DailyActionButton {
                    text: "Recheck permissions"
                    enabled: !root.pageModel.notificationButtonsDisabled
                    onClicked: root.pageModel.recheckNotifications()
                }
            }
        }

        // Provider.
        Column {
            visible: root.pageModel.accessStep === "provider"
            width: parent.width
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                text: "Choose how Daily generates your recap, or turn generation off. You can change this later."
            }
            DailyProviderList {
                width: parent.width
                model: root.pageModel
            }
            DailyActionButton {
                anchors.horizontalCenter: parent.horizontalCenter
                primary: true
                text: "Continue to Daily"
                enabled: root.pageModel.canContinue
                onClicked: root.pageModel.finishProviderOnboarding()
            }
        }
    }

    ConfettiBurst {
        anchors.fill: parent
        visible: root.pageModel.confettiTrigger >= 1
        trigger: root.pageModel.confettiTrigger
        z: 10
    }
}
