import QtQuick
import Ombrix.Components
import Ombrix.Main

// The month grid under the header's calendar button: Monday first, the
// selected day circled (day mode) or the selected week banded (week mode).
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
        color: Qt.rgba(0, 0, 0, 0.16)
        cornerRadius: 8
        blur: 4
        offsetY: 1
    }

    Column {
        id: content
        x: 28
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
                                text: Qt.formatDate(modelData.date, Locale.LongFormat)
                                enabled: !modelData.isDisabled
                                pressScaleEnabled: false
                                onClicked: popover.daySelected(modelData.date)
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
