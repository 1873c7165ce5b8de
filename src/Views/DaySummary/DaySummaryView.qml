import QtQuick
import Ombrix.Components
import Ombrix.Goals

// The day panel beside the day timeline: the goal header's place at the
// top, then the scrolled column of "Your day so far", the review, the focus
// and the distraction sections. Made anew (with a fresh model) whenever the
// timeline's selection clears.
Item {
    id: panel
    objectName: "daySummaryPanel"
    // The main window's state; the panel reads the shown day, the review
    // count and the pending goal prompt from it.
    property var view: typeof mainView !== "undefined" ? mainView : null
    // Made by the process's factory unless a test hands one in.
    property var model: typeof daySummaryPanels !== "undefined" ? daySummaryPanels.makePanel(panel) : null
    // The goal header sits in its slot; its "Set goals" calls model.setGoals().
    property alias headerSlot: goalHeaderSlot
    // How recording stands, for the header's figures ("active", "pausedTimed",
    // "pausedIndefinite" or "stopped").
    property string recordingMode: "active"

    clip: true

    Binding {
        when: panel.model && panel.view
        target: panel.model
        property: "selectedDate"
        value: panel.view ? panel.view.selectedDate : undefined
    }
    Binding {
        when: panel.model && panel.view
        target: panel.model
        property: "cardsToReviewCount"
        value: panel.view ? panel.view.cardsToReviewPromptCount : 0
    }
    Binding {
        when: panel.model && panel.view
        target: panel.model
        property: "goalPromptDay"
        value: panel.view ? panel.view.pendingGoalPromptDay : ""
    }
    Connections {
        target: panel.view
        ignoreUnknownSignals: true
        // Closing the review asks for a fresh review summary.
        function onShowTimelineReviewChanged() {
            if (panel.model && !panel.view.showTimelineReview)
                panel.model.reviewRefreshToken = panel.model.reviewRefreshToken + 1
        }
    }
    Connections {
        target: panel.model
        function onGoalPromptHandled(day) {
            if (panel.view)
                panel.view.markDailyGoalPromptHandled(day)
        }
        function onGoalSaveFailed() {
            if (panel.view)
                panel.view.reportGoalSaveFailed()
        }
    }
    Component.onCompleted: if (model) model.start()
    Component.onDestruction: if (model) model.stop()

    // Once the goal flow over the window closes, the keyboard goes back to
    // what had it before; when that is gone (the flow came by itself, or
    // "Set goals" gave way to the goals just set), to the goal header.
    FocusHandOff {
        active: !!panel.view && panel.view.isGoalFlowPresented
        fallback: goalHeaderSlot
    }

    // A click that no control takes closes an open category editor.
    MouseArea {
        anchors.fill: parent
        Accessible.ignored: true
        onClicked: if (panel.model) panel.model.closeEditors()
    }

    // The goal header ("Today’s targets") sits here.
    Item {
        id: goalHeaderSlot
        objectName: "goalHeaderSlot"
        width: parent.width
        height: panel.model ? panel.model.headerHeight : 213
        z: 1

        DayGoalHeader {
            objectName: "dayGoalHeader"
            anchors.fill: parent
            visible: panel.model !== null
            focusTargetDuration: panel.model ? panel.model.focusTargetDuration : 0
            focusDuration: panel.model ? panel.model.focusDuration : 0
            focusCategories: panel.model ? panel.model.targetFocusCategories : []
            distractionLimitDuration: panel.model ? panel.model.distractionLimitDuration : 0
            distractedDuration: panel.model ? panel.model.distractedDuration : 0
            showsDisabledState: panel.model ? panel.model.showsDisabledState : false
            title: panel.model ? panel.model.targetsTitle : qsTr("Today’s targets")
            recordingMode: panel.recordingMode
            onSetGoals: if (panel.model) panel.model.setGoals()
        }
    }

    Flickable {
        id: scroller
        objectName: "daySummaryScroll"
        y: goalHeaderSlot.height
        width: parent.width
        height: parent.height - y
        contentWidth: width
        contentHeight: column.implicitHeight + 18 + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // Empty space inside the scrolled column closes the editors too.
        MouseArea {
            width: scroller.contentWidth
            height: Math.max(scroller.contentHeight, scroller.height)
            Accessible.ignored: true
            onClicked: if (panel.model) panel.model.closeEditors()
        }

        Column {
            id: column
            x: 18
            y: 18
            width: 322
            spacing: 26

            // Your day so far
            Column {
                width: parent.width
                spacing: 20
                Text {
                    textFormat: Text.PlainText
                    text: panel.model ? panel.model.summaryTitle : qsTr("Your day so far")
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font.family: "Instrument Serif"
                    font.pixelSize: 24
                    color: Theme.textPrimary
                }
                Item {
                    objectName: "daySoFarChart"
                    width: parent.width
                    height: chartLoader.item ? chartLoader.item.implicitHeight : 205
                    Loader {
                        id: chartLoader
                        anchors.horizontalCenter: parent.horizontalCenter
                        sourceComponent: !panel.model || panel.model.showsProgress ? progress
                                         : panel.model.hasCategoryDurations ? donut : emptyChart
                    }
                    Component {
                        id: progress
                        Item {
                            implicitWidth: 205
                            implicitHeight: 205
                            BusyIndicatorRing { anchors.centerIn: parent }
                        }
                    }
                    Component {
                        id: donut
                        CategoryDonutChart {
                            model: panel.model
                            size: 205
                        }
                    }
                    Component {
                        id: emptyChart
                        Column {
                            topPadding: 20
                            bottomPadding: 20
                            spacing: 12
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 140
                                height: 140
                                radius: 70
                                color: "transparent"
                                border.width: 20
                                border.color: Theme.targetsTrackFill
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                textFormat: Text.PlainText
                                text: qsTr("No activity data yet")
                                font.family: "Figtree"
                                font.pixelSize: 12
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Theme.rightPanelDivider }
            TimelineReviewSummaryCard {
                width: parent.width
                model: panel.model
                onReviewTapped: if (panel.view) panel.view.openTimelineReview()
            }
            Rectangle { width: parent.width; height: 1; color: Theme.rightPanelDivider }
            DayFocusSummarySection {
                z: 2
                model: panel.model
            }
            Rectangle { width: parent.width; height: 1; color: Theme.rightPanelDivider }
            DayDistractionSummarySection {
                z: 1
                model: panel.model
            }
        }
    }

    ScrollStartTracker {
        flickable: scroller
        panelName: "day_summary"
        onScrollStarted: direction => { if (panel.model) panel.model.reportScroll(direction) }
    }
}
