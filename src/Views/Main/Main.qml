import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Ombrix.Components
import Ombrix.Support
import Ombrix.Surveys

// The main window "main": the onboarding flow or the root view, with the
// launch animation over it at every start.
ApplicationWindow {
    id: window
    objectName: "main"
    title: scene.windowTitle
    width: 1195
    height: 675
    minimumWidth: 900
    minimumHeight: 558
    color: scene.windowColor
    // The stock controls (the menu bar and its menu, text fields, pickers)
    // take the window's appearance, light or dark.
    palette {
        window: scene.windowColor
        windowText: scene.textColor
        base: scene.windowColor
        alternateBase: scene.windowColor
        text: scene.textColor
        button: scene.windowColor
        buttonText: scene.textColor
        placeholderText: scene.secondaryTextColor
        toolTipBase: scene.windowColor
        toolTipText: scene.textColor
        highlight: Theme.accent
        highlightedText: "white"
        mid: scene.secondaryTextColor
    }

    menuBar: MenuBar {
        Menu {
            id: appMenu
            title: qsTr("&Ombrix")
            // Wide enough for "Flow: Nudge Style — Drop from top".
            width: 300
            Action {
                text: commands.checkForUpdatesTitle
                onTriggered: commands.checkForUpdates()
            }
            Action {
                text: commands.viewReleaseNotesTitle
                shortcut: "Shift+Ctrl+N"
                onTriggered: commands.viewReleaseNotes()
            }
            MenuSeparator {}
            Action {
                text: qsTr("Quit")
                shortcut: StandardKey.Quit
                onTriggered: shell.requestQuit()
            }
            // The Flow items in every build; Reset Onboarding in a debug build only.
            MenuSeparator {}
            Action {
                id: resetOnboardingAction
                text: commands.resetOnboardingTitle
                shortcut: "Shift+Ctrl+R"
                onTriggered: commands.resetOnboarding()
            }
            Action {
                id: simulateDistractionAction
                text: commands.simulateDistractionTitle
                shortcut: "Shift+Ctrl+D"
                onTriggered: commands.simulateDistraction()
            }
            Action {
                id: nudgeStyleAction
                text: commands.nudgeStyleMenuTitle
                onTriggered: commands.cycleNudgeStyle()
            }
            Component.onCompleted: {
                if (!commands.showsDebugActions)
                    appMenu.removeAction(resetOnboardingAction)
            }
        }
    }

    // The window background, drawn once onboarding is done.
    WindowBackground {
        anchors.fill: parent
        visible: scene.didOnboard
    }

    Item {
        id: content
        anchors.fill: parent
        opacity: reveal.contentOpacity
        scale: reveal.contentScale
        Behavior on opacity {
            enabled: !reveal.revealedAtOnce
            SequentialAnimation { PauseAnimation { duration: 150 } NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        }
        Behavior on scale {
            enabled: !reveal.revealedAtOnce
            SequentialAnimation { PauseAnimation { duration: 150 } NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }
        }

        Loader {
            anchors.fill: parent
            source: scene.contentSource
        }
    }

    // The support page lives from the support chat's start to the end of the
    // run, hidden until the Support tab shows it.
    Loader {
        active: typeof supportChat !== "undefined" && supportChat.active
        // By its address, so that Qt WebEngine loads only with this page.
        source: "../Support/SupportChatHost.qml"
        onLoaded: item.connection = supportChat
    }

    LaunchView {
        anchors.fill: parent
        visible: opacity > 0
        opacity: reveal.launchOpacity
        scale: reveal.launchScale
        Behavior on opacity { enabled: !reveal.revealedAtOnce; NumberAnimation { duration: 200; easing.type: Easing.InQuad } }
        Behavior on scale { enabled: !reveal.revealedAtOnce; NumberAnimation { duration: 200; easing.type: Easing.InQuad } }
        color: scene.windowColor
        running: reveal.showVideoLaunch
        Component.onCompleted: reveal.launchAnimationAppeared()
        onCompleted: reveal.launchAnimationCompleted()
    }

    StarPromptCard {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: scene.showsFloatingCards && rootView.isShowingGitHubStarPrompt
        message: rootView.starPromptMessage
        actionTitle: rootView.starPromptActionTitle
        starEnabled: rootView.starButtonEnabled
        starring: rootView.isStarring
        onStarRequested: rootView.starOmbrix()
        onDismissRequested: rootView.dismissGitHubStarPrompt()
    }

    SurveyPromptCard {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        shown: scene.showsFloatingCards && surveyCard.isShowing
        model: surveyCard
    }

    // The result of Check for Updates.
    UpdateResultSheet {
        results: commands
    }

    Component.onCompleted: reveal.windowContentAppeared()
}
