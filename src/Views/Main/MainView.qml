import QtQuick
import Ombrix.Components
import Ombrix.Settings
import Ombrix.Playback
import Ombrix.Categories
import Ombrix.Review
import Ombrix.Weekly
import Ombrix.Daily
import Ombrix.Chat
import Ombrix.Focus
import Ombrix.Support

// The main window once onboarding is done: the sidebar beside the right
// panel with the selected tab's page, and the notices over the corner.
Item {
    id: root
    objectName: "mainView"
    property var view: mainView
    property var pill: pausePill
    // The page beside the sidebar, where the keyboard goes when what had it
    // before a sheet is gone.
    readonly property Item page: rightPanel

    // The entrance: the header's leading controls, the sidebar and the
    // timeline's content slide and fade in.
    property real timelineOffset: -20
    property real timelineOpacity: 0
    property real sidebarOffset: -30
    property real sidebarOpacity: 0
    property real contentOpacity: 0

    ParallelAnimation {
        id: entrance
        SequentialAnimation {
            PauseAnimation { duration: 100 }
            ParallelAnimation {
                NumberAnimation { target: root; property: "timelineOffset"; to: 0; duration: 450; easing.type: Easing.OutCubic }
                NumberAnimation { target: root; property: "timelineOpacity"; to: 1; duration: 450; easing.type: Easing.OutCubic }
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 150 }
            ParallelAnimation {
                NumberAnimation { target: root; property: "sidebarOffset"; to: 0; duration: 450; easing.type: Easing.OutCubic }
                NumberAnimation { target: root; property: "sidebarOpacity"; to: 1; duration: 450; easing.type: Easing.OutCubic }
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 200 }
            NumberAnimation { target: root; property: "contentOpacity"; to: 1; duration: 450; easing.type: Easing.OutCubic }
        }
    }

    Item {
        id: content
        objectName: "mainContent"
        anchors.fill: parent
        anchors.topMargin: 15
        anchors.rightMargin: 15
        anchors.bottomMargin: 15
        // While the day-goal flow is shown over the window, the window is
        // blurred behind it and takes no clicks: a blurred picture of it
        // shows in its place.
        enabled: !root.view.isGoalFlowPresented
        opacity: contentBlur.ready ? 0 : 1

        SidebarView {
            id: sidebar
            width: 80
            x: root.sidebarOffset
            anchors.verticalCenter: parent.verticalCenter
            opacity: root.sidebarOpacity
            tabs: root.view.tabs
            // The chosen page takes the keyboard: Tab goes on from its first
            // control, not from the top of the sidebar again (whose buttons
            // are made anew with the choice). A page with nothing to press
            // leaves it on the chosen tab's button.
            onTabClicked: key => {
                root.view.selectTab(key)
                pageFocus.passFocus(rightPanel, null, sidebar.selectedButton())
            }
        }
        FocusHandOff { id: pageFocus }

        Item {
            id: rightPanel
            objectName: "rightPanel"
            x: 80
            width: parent.width - 80
            height: parent.height
            readonly property bool drawsBackground: !(root.view.selectedIcon === "agents" && Theme.isDark)

            SoftShadow {
                anchors.fill: parent
                anchors.margins: -margin
                visible: rightPanel.drawsBackground
                color: Theme.panelShadow
                cornerRadius: 8
                blur: 12
                offsetY: 0
            }
            ThemeFill {
                anchors.fill: parent
                visible: rightPanel.drawsBackground
                fill: Theme.panelFill
                radius: 8
            }
            InnerGlow {
                anchors.fill: parent
                visible: rightPanel.drawsBackground && !Theme.isDark
                color: Theme.panelInnerGlow
                cornerRadius: 8
                radius: 4
            }
            Rectangle {
                anchors.fill: parent
                visible: rightPanel.drawsBackground
                radius: 8
                color: "transparent"
                border.color: Theme.panelBorder
                border.width: 1
            }

            Loader {
                id: page
                anchors.fill: parent
                anchors.margins: root.view.selectedIcon === "bug" || root.view.selectedIcon === "settings" ? 15 : 0
                sourceComponent: root.view.selectedIcon === "settings" ? settingsPage
                                 : root.view.selectedIcon === "weekly" && typeof weeklyPageModel !== "undefined" ? weeklyPage
                                 : keptTimeline.selected || keptDaily.selected || keptChat.selected ? null
                                 : root.view.selectedIcon === "agents" && typeof agentsTab !== "undefined" ? null
                                 : root.view.selectedIcon === "flow" && typeof flowTab !== "undefined" ? flowPage
                                 : root.view.selectedIcon === "bug" && typeof supportPage !== "undefined" ? feedbackPage
                                 : placeholderPage
            }
            // The Agents tab lives while the window does from its first
            // visit, so that its dashboard page is neither stopped nor
            // reloaded between visits (and Qt WebEngine is not loaded before).
            Loader {
                readonly property bool selected: root.view.selectedIcon === "agents"
                property bool visited: false
                anchors.fill: parent
                active: typeof agentsTab !== "undefined" && (visited || selected)
                source: "../Agents/AgentsTabView.qml"
                visible: selected
                // Marked when the tab is chosen: loading happens inside the
                // evaluation of `active`, which must not change what it reads.
                onSelectedChanged: if (selected) visited = true
                onLoaded: item.model = agentsTab
            }
            // The Timeline, Daily and Chat pages stay built from their first
            // visit while the window lives: going back to one only shows it
            // again. Each hears when it shows (the timeline's day and week
            // load and scroll as they appear; Daily and Chat tell their
            // models), so each showing starts as a new page would. A hidden
            // page is not visible: it neither animates nor paints, and its
            // nodes are not showing.
            KeptPage {
                id: keptTimeline
                selected: root.view.selectedIcon === "timeline"
                sourceComponent: timelinePage
            }
            KeptPage {
                id: keptDaily
                selected: root.view.selectedIcon === "daily" && typeof dailyPage !== "undefined"
                sourceComponent: dailyPageComponent
            }
            KeptPage {
                id: keptChat
                selected: root.view.selectedIcon === "chat" && typeof chatView !== "undefined"
                sourceComponent: chatPage
            }
            Component {
                id: timelinePage
                TimelinePanel {
                    view: root.view
                    pill: root.pill
                    leadingOffset: root.timelineOffset
                    leadingOpacity: root.timelineOpacity
                    contentOpacity: root.contentOpacity
                }
            }
            // A new panel each time the Settings item is chosen.
            Component {
                id: settingsPage
                SettingsView {}
            }
            // The Weekly tab: a new page each time the tab is chosen.
            Component {
                id: weeklyPage
                WeeklyPage {
                    objectName: "weeklyPage"
                    page: weeklyPageModel
                    sankey: weeklySankey
                    sections: weeklySections
                    previewSankey: weeklyPreviewSankey
                    previewSections: weeklyPreviewSections
                    exporter: weeklyExporter
                }
            }
            // The Daily tab, on the main window's selected date.
            Component {
                id: dailyPageComponent
                DailyPage {
                    model: dailyPage
                    shown: keptDaily.selected
                }
            }
            Component {
                id: chatPage
                ChatView {
                    objectName: "chatPage"
                    chat: chatView
                    shown: keptChat.selected
                }
            }
            // The Flow tab: a new page, and a new web view, each time the tab
            // is chosen. Loaded by its address, so that Qt WebEngine is loaded
            // with the first web page rather than with the window.
            Component {
                id: flowPage
                Loader {
                    source: "../Focus/FlowView.qml"
                    onLoaded: item.tab = flowTab.makeTab(item)
                }
            }
            // The Support tab: a new page each time the tab is chosen; the
            // chat in it is the support session's, which stays.
            Component {
                id: feedbackPage
                FeedbackPage {
                    id: feedback
                    model: supportPage.makePage(feedback)
                    chat: typeof supportChat !== "undefined" ? supportChat : null
                }
            }
            Component {
                id: placeholderPage
                PlaceholderPage {
                    objectName: "placeholderPage_" + root.view.selectedIcon
                    title: {
                        const tabs = root.view.tabs
                        for (let i = 0; i < tabs.length; ++i)
                            if (tabs[i].isSelected)
                                return tabs[i].displayName
                        return ""
                    }
                    message: root.view.placeholderText(root.view.selectedIcon)
                }
            }
        }
    }

    BlurredSnapshot {
        id: contentBlur
        objectName: "contentBlur"
        anchors.fill: content
        source: content
        // The page is translucent over the window's background, and its
        // dividers are opaque: taken as it shows, over that background.
        asShown: true
        // Frosted: the page behind the flow cannot be read through it.
        deviation: 10
        visible: root.view.isGoalFlowPresented
    }

    // Notices over the bottom-trailing corner; a later one covers an earlier
    // one. One that goes with the keyboard on its button leaves it on the
    // page's first control, or where its action led.
    Item {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        width: 360
        height: 1

        NoticeCard {
            objectName: "failureToast"
            anchors.bottom: parent.bottom
            visible: root.view.showFailureToast
            hasTitle: root.view.failureToastHasTitle
            title: root.view.failureToastTitle
            message: root.view.failureToastMessage
            actionTitle: qsTr("Open Provider Settings")
            keyboardAfterClose: rightPanel
            // The Settings page it opens, on its Providers tab: read from the
            // page the loader holds, which changes after the chosen tab does.
            keyboardAfterAction: page.item?.providersTabButton ?? null
            onActionRequested: root.view.openFailureToastSettings()
            onDismissRequested: root.view.dismissFailureToast()
        }
        NoticeCard {
            objectName: "cardActionError"
            anchors.bottom: parent.bottom
            keyboardAfterClose: rightPanel
            visible: root.view.cardActionError.length > 0
            hasTitle: false
            message: root.view.cardActionError
            onDismissRequested: root.view.dismissCardActionError()
        }
        NoticeCard {
            objectName: "storageNotice"
            anchors.bottom: parent.bottom
            keyboardAfterClose: rightPanel
            visible: root.view.showStorageNotice
            symbol: "exclamationmark.triangle.fill"
            symbolColor: "#C04A00"
            title: qsTr("Recordings can't be saved")
            message: root.view.storageNoticeMessage
            onDismissRequested: root.view.dismissStorageNotice()
        }
        NoticeCard {
            objectName: "permissionNotice"
            anchors.bottom: parent.bottom
            keyboardAfterClose: rightPanel
            visible: root.view.showScreenRecordingPermissionNotice
            symbol: "record.circle.fill"
            symbolSize: 15
            symbolColor: "#C7352D"
            title: qsTr("Screen recording access needed")
            message: qsTr("Ombrix cannot update your timeline until access is restored.")
            actionTitle: qsTr("Supported Sessions")
            onActionRequested: root.view.openPermissionNoticeSettings()
            onDismissRequested: root.view.dismissPermissionNotice()
        }
    }

    // A card's video expanded over the whole window.
    VideoExpansionOverlay {
        anchors.fill: parent
        expansionState: typeof videoExpansion !== "undefined" ? videoExpansion : null
    }

    // The review of the day's cards, over everything else. It takes the keys
    // while it shows (its key handler rates), Tab stays inside it, and once
    // it has gone the keyboard goes back to what opened it, or to the page.
    FocusHandOff {
        id: reviewFocus
        active: root.view.selectedIcon === "timeline" && root.view.showTimelineReview
        scope: timelineReview.item
        initial: timelineReview.item ? timelineReview.item.keyHandler : null
        modal: true
        fallback: rightPanel
    }
    Loader {
        id: timelineReview
        anchors.fill: parent
        active: reviewFocus.active
        sourceComponent: TimelineReviewOverlay {
            selectedDate: root.view.selectedDate
            onDismissRequested: root.view.closeTimelineReview()
            opacity: 0
            NumberAnimation on opacity { to: 1; duration: 200 }
        }
    }

    // The date-picker sheet; once it closes the keyboard goes back to the
    // control that opened it ("Choose a date").
    FocusHandOff {
        id: datePickerFocus
        active: root.view.showDatePicker
    }
    Loader {
        active: datePickerFocus.active
        sourceComponent: DatePickerSheet {
            view: root.view
            Component.onCompleted: open()
        }
    }

    // The category editor, laid over the window while it is asked for. It
    // takes the keyboard on its first control and Tab stays inside it; once
    // it has gone the keyboard goes back to what opened it, or to the page.
    FocusHandOff {
        id: categoryEditorFocus
        active: root.view.showCategoryEditor
        scope: categoryEditor.item
        modal: true
        fallback: rightPanel
    }
    Loader {
        id: categoryEditor
        objectName: "categoryEditorLoader"
        anchors.fill: parent
        active: categoryEditorFocus.active
        sourceComponent: CategoryOrganizerSheet {
            organizer: root.view.makeCategoryOrganizer(this)
        }
    }

    Component.onCompleted: {
        entrance.start()
        view.layoutAppeared()
    }
    Component.onDestruction: view.layoutDisappeared()
}
