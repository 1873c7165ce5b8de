import QtQuick
import Ombrix.Components
import Ombrix.Main

// The month grid under the header's calendar button: Monday first, the
// selected day circled (day mode) or the selected week banded (week mode).
// From the keyboard the arrow keys move between the days that can be picked
// (Left and Right a day, Up and Down a week); Space or Return picks one, and
// the keyboard stays on the day picked.
Rectangle {
    id: popover
    objectName: "calendarPopover"
    property alias selectedDate: calendar.selectedDate
    property alias today: calendar.today
    property alias highlightsSelectedWeek: calendar.highlightsSelectedWeek
    property alias canSelectFutureDates: calendar.canSelectFutureDates
    signal daySelected(date day)

    width: 338
    height: content.implicitHeight + 40
    radius: 8
    color: Theme.popoverFill
    border.color: Theme.popoverBorder
    border.width: 1
    Accessible.role: Accessible.Dialog
    Accessible.name: calendar.monthTitle

    TimelineCalendarModel { id: calendar }

    // The day cells by their place in the grid (week × 7 + weekday).
    property var dayCells: []
    // Gives the keyboard to the selected day, or to the first day that can
    // be picked when the selected one is not on this month's grid.
    function focusSelectedDay() {
        let first = null
        for (const cell of dayCells) {
            if (!cell || !cell.enabled)
                continue
            if (cell.modelData.isSelectedDay) {
                KeyboardFocus.handOver(cell)
                return
            }
            if (!first)
                first = cell
        }
        if (first)
            KeyboardFocus.handOver(first)
    }
    // Once the grid is made anew for a day picked from it (it goes with the
    // popover, when that closes first).
    Timer {
        id: refocus
        interval: 0
        onTriggered: popover.focusSelectedDay()
    }
    // Moves the keyboard `offset` days from the cell at `place`, when that
    // day is on the grid and can be picked.
    function moveFocus(place, offset) {
        const target = dayCells[place + offset]
        if (target && target.enabled)
            KeyboardFocus.handOver(target)
    }

    // An opaque base under the translucent fill, as a material would give.
    Rectangle {
        z: -1
        anchors.fill: parent
        radius: parent.radius
        color: Theme.panelSolid
    }
    SoftShadow {
        z: -2
        anchors.fill: parent
        anchors.margins: -margin
        color: Qt.rgba(0, 0, 0, 0.16)
        cornerRadius: 8
        blur: 4
        offsetY: 1
    }

    Column {
        id: content
        x: (parent.width - width) / 2
        y: 20
        width: 282
        spacing: 16

        Item {
            width: parent.width
            height: 20
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: calendar.monthTitle
                font.family: "Figtree"
                font.pixelSize: 14
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                anchors.right: parent.right
                spacing: 2
                Repeater {
                    model: [{ symbol: "chevron.left", name: qsTr("Previous month"), step: -1 },
                            { symbol: "chevron.right", name: qsTr("Next month"), step: 1 }]
                    delegate: PressScaleButton {
                        required property var modelData
                        text: modelData.name
                        pressScaleEnabled: false
                        onClicked: calendar.shiftMonth(modelData.step)
                        contentItem: Item {
                            implicitWidth: 20
                            implicitHeight: 20
                            SymbolImage {
                                anchors.centerIn: parent
                                name: modelData.symbol
                                size: 16
                                color: Theme.textMuted
                            }
                        }
                    }
                }
            }
        }

        Row {
            spacing: 12
            Repeater {
                model: calendar.weekdayLabels
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    width: 30
                    height: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    font.family: "Instrument Serif"
                    font.pixelSize: 12
                    color: Theme.textPrimary
                }
            }
        }

        Column {
            spacing: 12
            Repeater {
                model: calendar.weeks
                delegate: Item {
                    id: week
                    required property var modelData
                    required property int index
                    width: 282
                    height: 30
                    Rectangle {
                        anchors.fill: parent
                        radius: 15
                        color: Theme.accent
                        visible: week.modelData.isSelectedWeek
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Repeater {
                            model: week.modelData.days
                            delegate: PressScaleButton {
                                id: cell
                                required property var modelData
                                required property int index
                                readonly property int place: week.index * 7 + index
                                text: Qt.formatDate(modelData.date, Locale.LongFormat)
                                enabled: !modelData.isDisabled
                                pressScaleEnabled: false
                                // The grid is made anew for the day picked: the
                                // keyboard goes on to that day's new cell.
                                onClicked: {
                                    if (cell.activeFocus)
                                        refocus.restart()
                                    popover.daySelected(modelData.date)
                                }
                                Component.onCompleted: popover.dayCells[place] = cell
                                Component.onDestruction: if (popover.dayCells[place] === cell) popover.dayCells[place] = null
                                Keys.onLeftPressed: popover.moveFocus(place, -1)
                                Keys.onRightPressed: popover.moveFocus(place, 1)
                                Keys.onUpPressed: popover.moveFocus(place, -7)
                                Keys.onDownPressed: popover.moveFocus(place, 7)
                                contentItem: Item {
                                    implicitWidth: 30
                                    implicitHeight: 24
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 24
                                        height: 24
                                        radius: 12
                                        color: Theme.accent
                                        visible: cell.modelData.isSelectedDay
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: cell.modelData.label
                                        font.family: "Figtree"
                                        font.pixelSize: 12
                                        color: {
                                            switch (cell.modelData.textRole) {
                                            case "onAccent": return "white"
                                            case "onAccentDim": return Qt.rgba(1, 1, 1, 0.55)
                                            case "muted": return Theme.textMuted
                                            default: return Theme.textPrimary
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
