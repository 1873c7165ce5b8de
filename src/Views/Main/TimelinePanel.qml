import QtQuick
import Ombrix.Components
import Ombrix.Timeline
import Ombrix.Review
import Ombrix.DaySummary

// The Timeline tab: the timeline column (header, category filter bar, the
// day or week, footer) beside the inspector column.
Item {
    id: panel
    // Escape closes the calendar popover, else the card's inspector (the
    // keyboard goes back to the card it was opened from).
    Keys.onEscapePressed: event => {
        event.accepted = panel.view.showTimelineCalendarPopover || panel.view.hasSelectedActivity
        if (panel.view.showTimelineCalendarPopover) {
            panel.view.closeTimelineCalendarPopover()
        } else if (panel.view.hasSelectedActivity) {
            panel.view.clearTimelineSelection()
            inspectorFocus.giveBack()
        }
    }
    // A card opened from the keyboard takes the keyboard into its inspector.
    FocusHandOff { id: inspectorFocus }
    function openActivity(activity) {
        panel.view.selectTimelineActivityMap(activity)
        inspectorFocus.enterFromKeyboard(cardInspectorLoader)
    }
    objectName: "timelinePanel"
    property var view: mainView
    property var pill: pausePill
    property real leadingOffset: 0
    property real leadingOpacity: 1
    property real contentOpacity: 1

    readonly property bool weekMode: view.timelineMode === "week"
    readonly property real inspectorWidth: weekMode ? (view.hasSelectedActivity ? 335 : 0) : 358
    readonly property real dividerWidth: inspectorWidth > 0 ? 12 : 0

    Item {
        id: leftColumn
        x: 15
        y: 24
        width: parent.width - 15 - 5 - panel.dividerWidth - (panel.inspectorWidth > 0 ? panel.inspectorWidth + 5 : 0)
        height: parent.height - 24 - 15
        z: 1

        TimelineHeader {
            id: header
            width: parent.width
            view: panel.view
            pill: panel.pill
            frameTarget: panel
            leadingOffset: panel.leadingOffset
            leadingOpacity: panel.leadingOpacity
        }

        CategoryFilterBar {
            id: filterBar
            x: 65
            y: header.height + 18
            width: parent.width - 65
            view: panel.view
            opacity: panel.contentOpacity
        }

        // The day canvas and the week grid draw here.
        Item {
            id: timelineArea
            objectName: "timelineArea"
            y: filterBar.y + filterBar.height + 12
            width: parent.width
            // Ends above the footer: the footer has its own strip.
            height: footer.y - 6 - y
            opacity: panel.contentOpacity
            DayCanvas {
                id: dayCanvas
                anchors.fill: parent
                visible: !panel.weekMode
                selectedDate: panel.view.selectedDate
                selectedActivityId: panel.view.selectedActivityId
                mutedCategoryKeys: panel.view.mutedCategoryKeyList
                refreshTrigger: panel.view.refreshActivitiesTrigger
                scrollToNowTick: panel.view.scrollToNowTick
                onActivitySelected: (activity) => panel.openActivity(activity)
                onSelectionCleared: panel.view.clearTimelineSelection()
            }
            WeekGrid {
                anchors.fill: parent
                visible: panel.weekMode
                selectedDate: panel.view.selectedDate
                selectedActivityId: panel.view.selectedActivityId
                mutedCategoryKeys: panel.view.mutedCategoryKeyList
                refreshTrigger: panel.view.refreshActivitiesTrigger
                onActivitySelected: (activity) => panel.openActivity(activity)
                onSelectionCleared: panel.view.clearTimelineSelection()
            }
        }

        // Footer: the week's tracked hours and the copy button.
        Item {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 17
            // As tall as the review pill while it shows: the day canvas ends
            // above it, so the pill never covers a card's text.
            height: reviewPill.visible ? Math.max(26, reviewPill.height) : 26
            Text {
                objectName: "trackedHours"
                x: 24
                anchors.bottom: parent.bottom
                textFormat: Text.StyledText
                text: "<b>" + panel.view.trackedHoursBold + "</b>" + panel.view.trackedHoursRest
                font.family: "Figtree"
                font.pixelSize: 10
                color: Theme.textTertiary
                opacity: panel.contentOpacity
                Accessible.role: Accessible.StaticText
                Accessible.name: panel.view.trackedHoursBold + panel.view.trackedHoursRest
            }
            CardsToReviewButton {
                id: reviewPill
                objectName: "reviewPill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                visible: !panel.weekMode && panel.view.cardsToReviewPromptCount >= 1
                count: panel.view.cardsToReviewPromptCount
                label: panel.view.cardsToReviewPromptLabel
                opacity: panel.contentOpacity
                onActivated: panel.view.openTimelineReview()
            }
            PressScaleButton {
                objectName: "copyTimelineButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.bottom: parent.bottom
                text: qsTr("Copy timeline to clipboard")
                enabled: panel.view.copyState !== "copying"
                opacity: panel.contentOpacity
                onClicked: panel.view.copyTimelineToClipboard()
                contentItem: Rectangle {
                    implicitWidth: Math.max(104, copyLabel.implicitWidth + 16)
                    implicitHeight: 23
                    radius: 7
                    color: Theme.secondaryButtonFill
                    border.color: Theme.secondaryButtonBorder
                    border.width: 1
                    Row {
                        id: copyLabel
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: panel.view.copyState === "copied" ? "checkmark" : "doc.on.doc"
                            size: 11.5
                            color: Theme.secondaryButtonText
                            visible: panel.view.copyState !== "copying"
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: panel.view.copyState === "copied" ? qsTr("Copied")
                                : panel.view.copyState === "copying" ? "…" : qsTr("Copy timeline")
                            font.family: "Figtree"
                            font.weight: Font.Medium
                            font.pixelSize: 12
                            color: Theme.secondaryButtonText
                        }
                    }
                }
            }
        }
    }

    // The inspector column: the selected card, or the day's summary.
    Rectangle {
        id: inspector
        objectName: "timelineInspector"
        visible: panel.inspectorWidth > 0
        x: panel.width - 5 - width
        y: 5
        width: panel.inspectorWidth
        height: panel.height - 10
        radius: 6
        color: Theme.rightPanelFill
        border.color: Theme.rightPanelBorder
        border.width: 0.75
        opacity: panel.contentOpacity
        Behavior on width { NumberAnimation { duration: 240; easing.type: Easing.OutCubic } }
        // The selected card's inspector; the day's summary shows when none is.
        readonly property bool hasInspector: typeof cardInspector !== "undefined"
        Loader {
            id: cardInspectorLoader
            anchors.fill: parent
            active: parent.hasInspector && panel.view.hasSelectedActivity
            source: "../Inspector/ActivityCardInspector.qml"
        }
        // The day's summary, made anew (with a fresh state) whenever the
        // selection clears.
        Loader {
            anchors.fill: parent
            active: parent.hasDaySummary && !panel.view.hasSelectedActivity && !panel.weekMode
            sourceComponent: DaySummaryView {
                view: panel.view
                recordingMode: dayCanvas.model.recordingControlMode
            }
        }
        readonly property bool hasDaySummary: typeof daySummaryPanels !== "undefined"
        Column {
            visible: (!parent.hasInspector || !panel.view.hasSelectedActivity)
                     && !(parent.hasDaySummary && !panel.view.hasSelectedActivity)
            anchors.fill: parent
            anchors.margins: 20
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: panel.view.hasSelectedActivity ? panel.view.selectedActivityTitle : panel.view.timelineTitleText
                font.family: "Instrument Serif"
                font.pixelSize: 24
                color: Theme.textPrimary
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: panel.view.hasSelectedActivity ? panel.view.selectedActivityCategory
                                                     : qsTr("The day's summary will show here.")
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                wrapMode: Text.Wrap
            }
        }
    }

    // The calendar popover and the layer that closes it on a click outside.
    MouseArea {
        anchors.fill: parent
        z: 10
        visible: panel.view.showTimelineCalendarPopover && !panel.view.isGoalFlowPresented
        onClicked: panel.view.closeTimelineCalendarPopover()
        Accessible.ignored: true
    }
    Loader {
        z: 11
        active: panel.view.showTimelineCalendarPopover && !panel.view.isGoalFlowPresented
        x: panel.view.timelineCalendarPopoverX(panel.width, header.calendarButtonFrame)
        y: header.calendarButtonFrame.y + header.calendarButtonFrame.height + 55
        sourceComponent: CalendarPopover {
            selectedDate: panel.view.selectedDate
            today: panel.view.logicalToday
            highlightsSelectedWeek: panel.weekMode
            canSelectFutureDates: false
            onDaySelected: day => panel.view.selectCalendarDay(day)
        }
    }
}
