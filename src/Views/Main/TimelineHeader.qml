import QtQuick
import Ombrix.Components

// The Timeline tab's header: arrows, calendar button, day/week switch, Today
// and the title, with the pause pill at the trailing edge. The switch, Today
// and the title show only where they fit.
Item {
    id: header
    objectName: "timelineHeader"
    property var view: mainView
    property var pill: pausePill
    property real leadingOffset: 0
    property real leadingOpacity: 1
    // The calendar button's frame, in the coordinates of `frameTarget`.
    property Item frameTarget
    // Mapped again whenever the row moves (the terms times zero only make the binding follow it).
    readonly property rect calendarButtonFrame: frameTarget
        ? calendarButton.mapToItem(frameTarget, 0 * leading.x + 0 * x + 0 * y + 0 * frameTarget.width, 0,
                                   calendarButton.width, calendarButton.height)
        : Qt.rect(0, 0, 0, 0)

    height: 36

    TextMetrics {
        id: titleMetrics
        font.family: "Instrument Serif"
        font.pixelSize: 26
        text: header.view.timelineTitleText
    }
    readonly property var visibility: view.headerVisibility(width - 20, titleMetrics.advanceWidth,
                                                            view.timelineHeaderTrailingWidth, view.shouldShowTodayButton)

    Row {
        id: leading
        x: 10 + header.leadingOffset - 10
        anchors.verticalCenter: parent.verticalCenter
        height: 30
        spacing: 4
        opacity: header.leadingOpacity

        Row {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: [{ key: "back", symbol: "chevron.left", name: qsTr("Previous") },
                        { key: "forward", symbol: "chevron.right", name: qsTr("Next") }]
                delegate: PressScaleButton {
                    id: arrow
                    required property var modelData
                    readonly property bool isEnabled: modelData.key === "back" || header.view.canNavigateTimelineForward
                    objectName: "timelineArrow_" + modelData.key
                    text: modelData.name
                    enabled: isEnabled
                    onClicked: {
                        if (!isEnabled)
                            return
                        if (modelData.key === "back") {
                            header.view.navigateBack()
                        } else {
                            // "Next" is disabled on reaching today: the keyboard
                            // then goes on to the title, as from "Today".
                            headerFocus.passFocus(arrow, titleButton)
                            header.view.navigateForward()
                        }
                    }
                    contentItem: Item {
                        implicitWidth: 30
                        implicitHeight: 30
                        Rectangle {
                            anchors.fill: parent
                            radius: 15
                            color: Theme.controlFill
                            opacity: arrowHover.hovered && arrow.isEnabled ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            name: arrow.modelData.symbol
                            size: 20
                            color: Theme.textPrimary
                            opacity: arrow.isEnabled ? 1 : 0.35
                        }
                        HoverHandler { id: arrowHover }
                    }
                }
            }
        }

        PressScaleButton {
            id: calendarButton
            objectName: "timelineCalendarButton"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Calendar")
            pressedScale: 0.985
            onClicked: header.view.toggleTimelineCalendarPopover()
            contentItem: Item {
                implicitWidth: 36
                implicitHeight: 30
                GlassCapsule {
                    anchors.fill: parent
                    emphasized: header.view.showTimelineCalendarPopover
                }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "calendar.badge.clock"
                    size: 16
                    color: Theme.controlText
                }
            }
        }

        Rectangle {
            id: modeSwitch
            objectName: "timelineModeSwitch"
            visible: header.visibility.showsModeSwitch
            anchors.verticalCenter: parent.verticalCenter
            width: 104
            height: 30
            radius: 15
            color: Theme.segmentTrackFill
            border.color: Theme.segmentTrackBorder
            border.width: 0.75
            GlassCapsule {
                x: (header.view.timelineMode === "day" ? 0 : 52) + 1
                y: 1
                width: 50
                height: 28
                Behavior on x { OmbrixSpring { response: 0.26; dampingFraction: 0.84 } }
            }
            Row {
                Repeater {
                    model: header.view.timelineModes
                    delegate: PressScaleButton {
                        id: segment
                        required property var modelData
                        readonly property bool selected: header.view.timelineMode === modelData.key
                        objectName: "timelineMode_" + modelData.key
                        text: modelData.title
                        pressScaleEnabled: false
                        // Checked while chosen (see PressScaleButton).
                        checked: selected
                        onClicked: header.view.setTimelineModeByName(modelData.key)
                        contentItem: HoverScale {
                            width: 52
                            height: 30
                            hoverScale: 1.01
                            Text {
                                textFormat: Text.PlainText
                                width: 52
                                height: 30
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                text: segment.modelData.title
                                font.family: "Figtree"
                                font.weight: Font.Medium
                                font.pixelSize: 12
                                color: segment.selected ? Theme.controlText : Theme.segmentInactiveText
                            }
                        }
                    }
                }
            }
        }

        PressScaleButton {
            objectName: "timelineTodayButton"
            visible: header.visibility.showsTodayButton
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Today")
            // The button goes with the day it brings back: the keyboard goes
            // on to the title, which names the day now shown.
            onClicked: {
                headerFocus.passFocus(titleButton, calendarButton)
                header.view.navigateToday()
            }
            contentItem: HoverScale {
                width: 56
                height: 30
                Rectangle {
                    width: 56
                    height: 30
                    radius: 15
                    color: Theme.segmentTrackFill
                    border.color: Theme.segmentTrackBorder
                    border.width: 0.75
                    Text {
                        anchors.centerIn: parent
                        text: qsTr("Today")
                        font.family: "Figtree"
                        font.weight: Font.Medium
                        font.pixelSize: 12
                        color: Theme.segmentInactiveText
                    }
                }
            }
        }

        // The day's title; a click (or Space on it) opens the date picker.
        PressScaleButton {
            id: titleButton
            objectName: "timelineTitleButton"
            visible: header.visibility.showsDateLabel
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Choose a date")
            pressScaleEnabled: false
            onClicked: header.view.requestDatePicker()
            contentItem: Item {
                implicitWidth: 10 + title.implicitWidth
                implicitHeight: 30
                Text {
                    id: title
                    objectName: "timelineTitle"
                    textFormat: Text.PlainText
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: header.view.timelineTitleText
                    font.family: "Instrument Serif"
                    font.pixelSize: 26
                    color: Theme.textPrimary
                    maximumLineCount: 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
        }
    }

    FocusHandOff { id: headerFocus }

    PausePillView {
        id: pillView
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        pill: header.pill
        onWidthChanged: header.view.timelineHeaderTrailingWidth = width
        Component.onCompleted: header.view.timelineHeaderTrailingWidth = width
    }
}
