import QtQuick
import Ombrix.Components
import Ombrix.Timeline

// The day timeline canvas: one logical day, 04:00 to 04:00, as 24 hour slots
// with the day's blocks at their clock times and, on today, the recording
// status card. It loads itself (off the GUI thread) while visible and every
// 60 s, and posts "timelineDataUpdated" after each load.
//
// Inputs (bind them from the timeline page):
//   selectedDate         date     the shown day (any time of it)
//   selectedActivityId   string   id of the activity open in the inspector ("" for none)
//   mutedCategoryKeys    list     category filter keys (trimmed, lower case) drawn at 0.25
//   refreshTrigger       int      any change reloads (after a card was edited)
//   scrollToNowTick      int      any change scrolls to the current time
//   weeklyHoursFrame     rect     the page's weekly-hours label, in `coordinateItem`'s space
//   coordinateItem       Item     the page the frames are measured in (default: the window)
//   hourHeight, cardTextFontSize, cardTextFontWeight, timeLabelFontSize, contentLeadingInset
//   and the card… constants below: the page's layout constants (defaults as the page passes them)
// Outputs:
//   hasAnyActivities, weeklyHoursIntersectsCard (read-only), timeLabelFrames()
//   activitySelected(activity)  a card was picked: the activity as a map (id, recordId, batchId,
//                               startTime, endTime, title, summary, detailedSummary, category, …)
//   selectionCleared()          the selection was cleared (tap on the card again or on empty space,
//                               or the selected card vanished in a reload)
// Example:
//   DayCanvas { anchors.fill: parent; selectedDate: page.selectedDate; selectedActivityId: page.selectedId
//               mutedCategoryKeys: page.mutedKeys; onActivitySelected: (a) => page.select(a)
//               onSelectionCleared: page.select(null) }
Item {
    id: root
    property date selectedDate: new Date()
    property string selectedActivityId: ""
    property var mutedCategoryKeys: []
    property int refreshTrigger: 0
    property int scrollToNowTick: 0
    property rect weeklyHoursFrame: Qt.rect(0, 0, 0, 0)
    property Item coordinateItem: null
    property real contentLeadingInset: 0
    property real hourHeight: 168
    property real cardTextFontSize: 16
    property string cardTextFontWeight: "regular"
    property real timeLabelFontSize: 12
    property real cardIconLeadingInset: 16
    property real cardIconTextSpacing: 6
    property real cardFaviconSize: 18
    property real cardFaviconVerticalOffset: 0
    property real cardCompactDurationThreshold: 13
    property real cardCompactVerticalPadding: 0
    property real cardNormalVerticalPadding: 6
    property real cardHoverScale: 1.005
    property real cardPressedScale: 0.992

    readonly property alias model: canvasModel
    readonly property bool hasAnyActivities: canvasModel.hasAnyActivities
    readonly property bool weeklyHoursIntersectsCard: canvasModel.weeklyHoursIntersectsCard
    readonly property alias cardsLayer: cardsLayer
    readonly property alias scrollView: scroller

    signal activitySelected(var activity)
    signal selectionCleared()

    readonly property real timeColumnWidth: 60

    DayCanvasModel {
        id: canvasModel
        selectedDate: root.selectedDate
        selectedActivityId: root.selectedActivityId
        mutedCategoryKeys: root.mutedCategoryKeys
        refreshTrigger: root.refreshTrigger
        scrollToNowTick: root.scrollToNowTick
        hourHeight: root.hourHeight
        weeklyHoursFrame: root.weeklyHoursFrame
        compactDurationThreshold: root.cardCompactDurationThreshold
        compactVerticalPadding: root.cardCompactVerticalPadding
        normalVerticalPadding: root.cardNormalVerticalPadding
        active: root.visible && root.Window.window !== null
        viewportTop: scroller.contentY
        viewportHeight: scroller.height
        onActivitySelected: (activity) => root.activitySelected(activity)
        onSelectionCleared: root.selectionCleared()
        onScrollToHourRequested: (index, animated) => root.scrollToNow(animated)
    }

    // The frames of the 24 hour labels in `coordinateItem`'s space, in label order.
    function timeLabelFrames() {
        const frames = []
        for (let i = 0; i < hourLabels.count; ++i) {
            const label = hourLabels.itemAt(i)
            if (label)
                frames.push(label.mapToItem(root.coordinateItem, 0, 0, label.width, label.height))
        }
        return frames
    }

    // Shows now three quarters of the way down the view.
    function scrollToNow(animated) {
        const y = canvasModel.nowScrollY(scroller.height, scroller.contentHeight)
        if (animated && !Motion.reduceMotion) {
            scrollAnimation.to = y
            scrollAnimation.restart()
        } else {
            scroller.contentY = y
        }
    }

    function reportCardsLayerFrame() {
        canvasModel.cardsLayerFrame = cardsLayer.mapToItem(root.coordinateItem, 0, 0, cardsLayer.width, cardsLayer.height)
    }

    // The view's clip reaches a little past the cards' trailing edge, into
    // the gap beside the canvas: the focus ring of a card reached from the
    // keyboard is drawn whole.
    readonly property real focusRingRoom: 6

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.rightMargin: -root.focusRingRoom
        contentWidth: width
        contentHeight: canvasModel.timelineHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        opacity: canvasModel.revealed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        onContentYChanged: root.reportCardsLayerFrame()
        NumberAnimation { id: scrollAnimation; target: scroller; property: "contentY"; duration: 350; easing.type: Easing.InOutQuad }

        Item {
            id: content
            x: root.contentLeadingInset
            width: root.width - root.contentLeadingInset
            height: canvasModel.timelineHeight

            // Hour lines: dashed (2 on, 2 off), 0.75 high, at the top of each
            // slot, right of the time column. Painted as pictures: the software
            // renderer leaves shapes out of the view's clip, and they showed
            // behind the header and the footer.
            Repeater {
                model: 24
                Canvas {
                    objectName: "hourLine"
                    x: root.timeColumnWidth
                    y: index * root.hourHeight
                    width: content.width - root.timeColumnWidth
                    height: 1
                    property color lineColor: Theme.hourLine
                    onLineColorChanged: requestPaint()
                    onWidthChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = lineColor
                        for (let x = 0; x < width; x += 4)
                            ctx.fillRect(x, 0, Math.min(2, width - x), 0.75)
                    }
                }
            }

            // The time column: a tap clears the selection.
            Item {
                id: timeColumn
                width: root.timeColumnWidth
                height: parent.height
                TapHandler { onTapped: canvasModel.clearSelection() }
                HoverHandler { cursorShape: canvasModel.hasSelection ? Qt.PointingHandCursor : Qt.ArrowCursor }
                Repeater {
                    id: hourLabels
                    model: canvasModel.hourLabels
                    Text {
                        objectName: "hour-" + index
                        textFormat: Text.PlainText
                        x: 0
                        y: index * root.hourHeight - 8 + 2
                        width: root.timeColumnWidth - 5
                        horizontalAlignment: Text.AlignRight
                        text: modelData.text
                        font.family: "Figtree"
                        font.pixelSize: root.timeLabelFontSize
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: root.timeLabelFontSize * 0.95
                        color: modelData.future ? Theme.hourLabelFuture : Theme.hourLabel
                        maximumLineCount: 1
                    }
                }
            }

            // The cards layer, right of the time column.
            Item {
                id: cardsLayer
                objectName: "cardsLayer"
                x: root.timeColumnWidth
                width: content.width - root.timeColumnWidth
                height: parent.height
                onWidthChanged: root.reportCardsLayerFrame()
                onHeightChanged: root.reportCardsLayerFrame()

                MouseArea {
                    anchors.fill: parent
                    cursorShape: canvasModel.hasSelection ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: canvasModel.clearSelection()
                }

                Repeater {
                    model: canvasModel.blocks
                    delegate: Item {
                        id: slot
                        objectName: "block-" + blockId
                        required property int index
                        required property var model
                        // The roles a new day changes, written by the model
                        // itself: its titles do not pass through script.
                        required property string blockId
                        required property real yPosition
                        required property real blockHeight
                        required property string displayTitle
                        required property string timeLabel
                        x: 0
                        y: yPosition
                        width: cardsLayer.width
                        height: blockHeight

                        // Muted categories fade to a quarter and keep their place and clicks.
                        opacity: model.muted ? 0.25 : 1
                        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

                        // Entrance: hidden and 12 points lower until released (at once),
                        // then rising with a spring, the cards in view one after another;
                        // those out of view (a negative delay) take their places at once.
                        readonly property bool entered: model.entered
                        property real entrance: 1
                        Component.onCompleted: entrance = entered ? 1 : 0
                        onEnteredChanged: {
                            entranceAnimation.stop()
                            if (!entered)
                                entrance = 0
                            else if (Motion.reduceMotion || slot.model.entranceDelay < 0)
                                entrance = 1
                            else
                                entranceAnimation.start()
                        }
                        SequentialAnimation {
                            id: entranceAnimation
                            PauseAnimation { duration: Math.max(0, slot.model.entranceDelay) }
                            OmbrixSpring { target: slot; property: "entrance"; to: 1; response: 0.35; dampingFraction: 0.8 }
                        }

                        CanvasActivityCard {
                            objectName: "card"
                            width: parent.width
                            height: parent.height
                            opacity: Math.max(0, Math.min(1, slot.entrance))
                            transform: Translate { y: 12 * (1 - slot.entrance) }
                            displayTitle: slot.displayTitle
                            timeText: slot.timeLabel
                            isFailed: slot.model.isFailed
                            isSelected: slot.model.selected
                            isSystemCategory: slot.model.isSystemCategory
                            isBackupGenerated: slot.model.isBackupGenerated
                            showsText: slot.model.showsText
                            showsIcon: slot.model.showsIcon
                            compact: slot.model.compact
                            contentVerticalPadding: slot.model.verticalPadding
                            statusLine: slot.model.statusLine
                            accentColor: slot.model.accentColor
                            faviconPrimaryRaw: slot.model.faviconPrimaryRaw
                            faviconSecondaryRaw: slot.model.faviconSecondaryRaw
                            faviconPrimaryHost: slot.model.faviconPrimaryHost
                            faviconSecondaryHost: slot.model.faviconSecondaryHost
                            fontSize: root.cardTextFontSize
                            fontWeight: canvasModel.titleFontWeight(root.cardTextFontWeight)
                            secondaryFontSize: canvasModel.secondaryFontSize(root.cardTextFontSize)
                            iconLeadingInset: root.cardIconLeadingInset
                            iconTextSpacing: root.cardIconTextSpacing
                            faviconSize: root.cardFaviconSize
                            faviconVerticalOffset: root.cardFaviconVerticalOffset
                            hoverScale: root.cardHoverScale
                            pressedScale: root.cardPressedScale
                            onClicked: canvasModel.tapCard(slot.blockId)
                        }
                    }
                }
            }

            DayStatusCard {
                objectName: "statusCard"
                z: 10
                visible: canvasModel.statusCardVisible
                x: root.timeColumnWidth + 6
                y: canvasModel.statusCardY
                width: content.width - root.timeColumnWidth - 12
                height: canvasModel.statusCardHeight
                mode: canvasModel.recordingMode
                onTapped: canvasModel.statusCardTapped()
            }
        }
    }
}
