import QtQuick
import QtQml
import Ombrix.Components
import Ombrix.Timeline

// The week grid: the Monday-first week that holds the selected date as seven
// day columns from 04:00 to 04:00, under a header of weekday names and day
// numbers (today's on an accent badge), with the cards at their clock times
// in the column of their logical day and today's recording status card.
// Hovering a card grows it to its whole content after a short pause. It loads
// itself (off the GUI thread) while visible and every 60 s.
//
// Inputs (bind them from the timeline page):
//   selectedDate            date    any time of a day of the week to show
//   selectedActivityId      string  id of the activity open in the inspector ("" for none)
//   mutedCategoryKeys       list    category filter keys (trimmed, lower case) drawn at 0.25
//   refreshTrigger          int     any change reloads
//   hideCardsForModeSwitch  bool    hides the cards and the status card during a day/week switch
//   weeklyHoursFrame        rect    the page's weekly-hours label, in `coordinateItem`'s space
//   coordinateItem          Item    the page the frames are measured in (default: the window)
// Outputs:
//   hasAnyActivities, weeklyHoursIntersectsCard (read-only)
//   activitySelected(activity)  a card was picked (the activity as a map, as DayCanvas gives it)
//   selectionCleared()          the selected card was clicked again, empty grid was clicked, or the
//                               selected card is gone after a reload
// Example:
//   WeekGrid { anchors.fill: parent; selectedDate: page.selectedDate; selectedActivityId: page.selectedId
//              mutedCategoryKeys: page.mutedKeys; onActivitySelected: (a) => page.select(a)
//              onSelectionCleared: page.select(null) }
Item {
    id: root
    property date selectedDate: new Date()
    property string selectedActivityId: ""
    property var mutedCategoryKeys: []
    property int refreshTrigger: 0
    property bool hideCardsForModeSwitch: false
    property rect weeklyHoursFrame: Qt.rect(0, 0, 0, 0)
    property Item coordinateItem: null

    readonly property alias model: gridModel
    readonly property bool hasAnyActivities: gridModel.hasAnyActivities
    readonly property bool weeklyHoursIntersectsCard: gridModel.weeklyHoursIntersectsCard
    readonly property alias cardsLayer: cardsLayer
    readonly property alias scrollView: scroller

    signal activitySelected(var activity)
    signal selectionCleared()

    readonly property real timeColumnWidth: 48
    readonly property real hourHeight: 111
    readonly property real gridWidth: Math.max(0, width - timeColumnWidth)
    readonly property real dayWidth: gridWidth / 7
    readonly property real cardWidth: Math.max(0, dayWidth - 3 - 5)

    WeekGridModel {
        id: gridModel
        selectedDate: root.selectedDate
        selectedActivityId: root.selectedActivityId
        mutedCategoryKeys: root.mutedCategoryKeys
        refreshTrigger: root.refreshTrigger
        hideCardsForModeSwitch: root.hideCardsForModeSwitch
        weeklyHoursFrame: root.weeklyHoursFrame
        viewportTop: scroller.contentY - scroller.topInset
        viewportHeight: scroller.height
        active: root.visible && root.Window.window !== null
        onActivitySelected: (activity) => root.activitySelected(activity)
        onSelectionCleared: root.selectionCleared()
        onScrollToHourRequested: (index, animated) => Qt.callLater(root.scrollToHour, index)
    }

    // Puts hour row `index` at the top.
    function scrollToHour(index) {
        scroller.contentY = Math.max(0, Math.min(index * root.hourHeight, scroller.contentHeight - scroller.height))
    }

    function reportCardsLayerFrame() {
        gridModel.cardsLayerFrame = cardsLayer.mapToItem(root.coordinateItem, 0, 0, cardsLayer.width, cardsLayer.height)
    }

    // The header: weekday and day number over each column.
    Row {
        id: header
        objectName: "weekHeader"
        height: 22
        Item { width: root.timeColumnWidth; height: 1 }
        Repeater {
            model: gridModel.days
            Item {
                objectName: "weekDay-" + index
                Accessible.role: Accessible.ColumnHeader
                Accessible.name: modelData.weekdayLabel + " " + modelData.dayNumber
                width: root.dayWidth
                height: header.height
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.weekdayLabel
                        font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.Medium
                        color: Theme.textPrimary
                    }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: modelData.isToday ? 18 : number.implicitWidth
                        height: modelData.isToday ? 18 : number.implicitHeight
                        Rectangle {
                            objectName: "todayBadge"
                            anchors.fill: parent
                            visible: modelData.isToday
                            radius: 9
                            color: Theme.accent
                        }
                        Text {
                            id: number
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: modelData.dayNumber
                            font.family: "Figtree"; font.pixelSize: 12
                            font.weight: modelData.isToday ? Font.DemiBold : Font.Medium
                            color: modelData.isToday ? "white" : Theme.textPrimary
                        }
                    }
                }
            }
        }
    }

    Flickable {
        id: scroller
        y: header.height + 2
        width: root.width
        height: Math.max(0, root.height - y)
        contentWidth: width
        // Room above the first rule for the half of its label that stands above it.
        readonly property real topInset: 8
        contentHeight: 2664 + topInset
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        opacity: gridModel.revealed ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        onContentYChanged: root.reportCardsLayerFrame()

        Item {
            id: content
            y: scroller.topInset
            width: root.width
            height: 2664

            // Taps that hit no card clear the selection.
            MouseArea {
                anchors.fill: parent
                onClicked: gridModel.clearSelection()
            }

            // Hour rules (from 04:00, none along the bottom) and day separators.
            Repeater {
                model: 24
                Rectangle {
                    x: root.timeColumnWidth
                    y: index * root.hourHeight
                    width: content.width - root.timeColumnWidth
                    height: 1
                    color: Theme.hourLine
                }
            }
            Repeater {
                model: 7
                Rectangle {
                    objectName: "daySeparator-" + (index + 1)
                    x: root.timeColumnWidth + (index + 1) * root.dayWidth + index
                    width: 1
                    height: content.height
                    color: Theme.hourLine
                }
            }

            Item {
                id: timeAndCards
                anchors.fill: parent
                z: gridModel.hoveredCardId.length > 0 ? 4 : 0

                Repeater {
                    id: hourLabels
                    model: gridModel.hourLabels
                    Text {
                        objectName: "week-hour-" + index
                        textFormat: Text.PlainText
                        y: index * root.hourHeight - 7 + 2
                        width: root.timeColumnWidth - 6
                        horizontalAlignment: Text.AlignRight
                        text: modelData
                        font.family: "Figtree"; font.pixelSize: 9
                        color: Theme.hourLabel
                    }
                }

                Item {
                    id: cardsLayer
                    objectName: "cardsLayer"
                    x: root.timeColumnWidth
                    width: root.gridWidth
                    height: parent.height
                    visible: !root.hideCardsForModeSwitch
                    onWidthChanged: root.reportCardsLayerFrame()
                    onHeightChanged: root.reportCardsLayerFrame()

                    HoverHandler {
                        onHoveredChanged: if (!hovered) gridModel.pointerLeftCards()
                    }

                    // A week holds hundreds of cards: they are built a few
                    // per frame, so a new week's first frame does not wait
                    // for all of them, and the cards a shorter week has no
                    // use for are hidden at once and deleted a few per frame.
                    Instantiator {
                        model: gridModel.cardSlots
                        asynchronous: true
                        delegate: WeekActivityCard {
                            id: weekCard
                            // The roles a new week changes are typed required
                            // properties, written by the model itself: a week's
                            // hundreds of new titles do not pass through script.
                            required property int index
                            required property var model
                            required property bool retired
                            required property string blockId
                            required property int columnIndex
                            required property real yPosition
                            required property real effectiveHeight
                            required property bool muted
                            required property bool selected
                            required displayTitle
                            required accentColor
                            required isFailed
                            required showsIcon
                            required retryActive
                            required statusLine
                            required maxTitleLines
                            required faviconPrimaryRaw
                            required faviconSecondaryRaw
                            required faviconPrimaryHost
                            required faviconSecondaryHost
                            parent: cardsLayer
                            visible: !retired && yPosition < gridModel.shownBottom && yPosition + height > gridModel.shownTop
                            objectName: retired ? "" : "card-" + blockId
                            x: root.dayWidth * columnIndex + 3
                            y: yPosition
                            width: root.cardWidth
                            height: effectiveHeight
                            Behavior on height {
                                enabled: !Motion.reduceMotion
                                OmbrixSpring { response: 0.28; dampingFraction: 0.88 }
                            }
                            opacity: muted ? 0.25 : 1
                            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                            isSelected: selected
                            isHovered: model.hovered
                            contentVerticalPadding: model.verticalPadding
                            onHoverChanged: (hovering) => gridModel.setCardHovered(blockId, hovering)
                            onExpandedHeightChanged: if (expandedHeight > 0) gridModel.reportExpandedHeight(blockId, expandedHeight)
                            onClicked: gridModel.tapCard(blockId)
                        }
                    }
                }
            }

            WeekStatusCard {
                objectName: "statusCard"
                z: 3
                visible: gridModel.statusCardVisible
                x: root.timeColumnWidth + root.dayWidth * gridModel.statusCardColumn + 3
                y: gridModel.statusCardY
                width: root.cardWidth
                height: gridModel.statusCardHeight
                mode: gridModel.recordingMode
            }
        }
    }
}
