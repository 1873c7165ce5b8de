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

    // The menu bar and its menu in the window's own look (its font, a hairline
    // under the bar, rounded highlights and a panel for the menu), not the
    // stock controls'.
    menuBar: MenuBar {
        id: windowMenuBar
        font.family: "Figtree"
        font.pixelSize: 13
        leftPadding: 6
        background: Rectangle {
            implicitHeight: 26
            color: scene.windowColor
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.segmentTrackBorder
            }
        }
        delegate: MenuBarItem {
            id: barItem
            font: windowMenuBar.font
            topPadding: 4
            bottomPadding: 4
            leftPadding: 10
            rightPadding: 10
            background: Rectangle {
                radius: 5
                color: barItem.highlighted ? Theme.controlFill : "transparent"
            }
        }
        Menu {
            id: appMenu
            // Opened from the keyboard by the window's own shortcut below,
            // not a mnemonic of its title.
            title: qsTr("Ombrix")
            font.family: "Figtree"
            font.pixelSize: 13
            topPadding: 5
            bottomPadding: 5
            // Opened from the keyboard, the menu keeps the keyboard's item
            // until the pointer moves: an item that merely comes under a
            // pointer resting there takes nothing (as in other programs).
            property bool followsPointer: true
            property point restingAt: Qt.point(-1, -1)
            onClosed: followsPointer = true
            background: Rectangle {
                // Wide enough for "Flow: Nudge Style — Drop from top".
                implicitWidth: 300
                radius: 8
                color: Theme.panelSolid
                border.width: 1
                border.color: Theme.popoverBorder
                HoverHandler {
                    onPointChanged: {
                        if (appMenu.followsPointer || !hovered)
                            return
                        const at = point.scenePosition
                        if (appMenu.restingAt.x < 0)
                            appMenu.restingAt = at
                        else if (Math.abs(at.x - appMenu.restingAt.x) + Math.abs(at.y - appMenu.restingAt.y) > 2)
                            appMenu.followsPointer = true
                    }
                }
            }
            // Each item with its keys at the trailing edge ("Ctrl+Q").
            delegate: MenuItem {
                id: menuItem
                hoverEnabled: appMenu.followsPointer
                contentItem: Item {
                    readonly property color textColor: menuItem.highlighted || menuItem.down
                                                       ? menuItem.palette.highlightedText : menuItem.palette.text
                    implicitWidth: itemTitle.implicitWidth
                                   + (itemKeys.text.length > 0 ? 24 + itemKeys.implicitWidth : 0)
                    implicitHeight: Math.max(itemTitle.implicitHeight, itemKeys.implicitHeight)
                    Text {
                        id: itemTitle
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: menuItem.text
                        font: menuItem.font
                        color: parent.textColor
                        Accessible.ignored: true
                    }
                    Text {
                        id: itemKeys
                        objectName: "menuItemShortcut"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: menuItem.action ? commands.shortcutText(menuItem.action.shortcut) : ""
                        font: menuItem.font
                        color: parent.textColor
                        opacity: 0.6
                        Accessible.ignored: true
                    }
                }
            }
            // Reset Onboarding, then the updates and the release notes, then
            // the Flow items; Quit last.
            Action {
                text: commands.resetOnboardingTitle
                shortcut: "Shift+Ctrl+R"
                onTriggered: commands.resetOnboarding()
            }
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
                text: commands.simulateDistractionTitle
                shortcut: "Shift+Ctrl+D"
                onTriggered: commands.simulateDistraction()
            }
            Action {
                text: commands.nudgeStyleMenuTitle
                onTriggered: commands.cycleNudgeStyle()
            }
            MenuSeparator {}
            Action {
                text: qsTr("Quit")
                shortcut: "Ctrl+Q"
                onTriggered: shell.requestQuit()
            }
        }
    }

    // The menu bar's menu from the keyboard, wherever the window's keyboard
    // focus is (Alt+O after its title, F10 as on other desktop programs): it
    // opens on its first item, which a screen reader reads, and Up and Down
    // go on from there.
    Shortcut {
        sequences: ["Alt+O", "F10"]
        onActivated: window.openMenuFromKeyboard()
    }
    function openMenuFromKeyboard() {
        if (!appMenu.visible) {
            appMenu.followsPointer = false
            appMenu.restingAt = Qt.point(-1, -1)
            appMenu.open()
        }
        appMenu.currentIndex = 0
    }

    // The floating prompt cards stand over the root view: over whatever page
    // shows, over the layers of the main view (the category editor, the
    // timeline review, a card's video grown over the window) and over the
    // day-goal flow above it. The sheets over the window (the release notes,
    // the date picker, a card's slideshow or video player) stand over them and
    // hide them.
    readonly property bool noSheetOverFloatingCards: rootView.whatsNewSheet === null
        && (typeof mainView === "undefined" || !mainView.showsSheet)
        && (typeof cardInspector === "undefined"
            || (cardInspector.slideshow === null && !cardInspector.showVideoPlayer))

    // The window background, drawn once onboarding is done.
    WindowBackground {
        anchors.fill: parent
        visible: scene.didOnboard
    }

    Item {
        id: content
        anchors.fill: parent
        // The page beside the sidebar once onboarding is done.
        readonly property Item page: contentLoader.item && contentLoader.item.page ? contentLoader.item.page : null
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
            id: contentLoader
            // The flow's last button goes with the flow: once the root view
            // takes its place, the keyboard goes on to the page it shows.
            property bool afterOnboarding: false
            anchors.fill: parent
            source: scene.contentSource
            onLoaded: {
                if (afterOnboarding && item.page)
                    contentFocus.passFocusOnceShown(item.page)
                afterOnboarding = !scene.didOnboard
            }
        }
        FocusHandOff { id: contentFocus }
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

    // The cards are in the Tab order after the page and before the sidebar.
    // A card that goes (answered, put off, closed) while it has the keyboard
    // leaves it on the page: its hidden control would keep it, unseen.
    FocusHandOff { id: cardFocus }

    StarPromptCard {
        id: starCard
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        visible: scene.showsFloatingCards && rootView.isShowingGitHubStarPrompt && noSheetOverFloatingCards
        message: rootView.starPromptMessage
        actionTitle: rootView.starPromptActionTitle
        starEnabled: rootView.starButtonEnabled
        starring: rootView.isStarring
        onStarRequested: rootView.starOmbrix()
        onDismissRequested: rootView.dismissGitHubStarPrompt()
        onVisibleChanged: if (!visible && holdsKeyboard) cardFocus.passFocus(content.page)
    }

    SurveyPromptCard {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        shown: scene.showsFloatingCards && surveyCard.isShowing && noSheetOverFloatingCards
        model: surveyCard
        onVisibleChanged: if (!visible && holdsKeyboard) cardFocus.passFocus(content.page)
    }

    // The result of Check for Updates.
    UpdateResultSheet {
        results: commands
    }

    Component.onCompleted: reveal.windowContentAppeared()
}
