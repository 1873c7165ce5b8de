import QtQuick
import QtQuick.Templates as T
import Ombrix.Components
import Ombrix.Settings

// The Export tab's month calendar: a picked day is written into `selectedDay`
// and reported by `dateSelected(day)`; it opens on the selected day's month.
Rectangle {
    id: grid
    property string selectedDay
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal dateSelected(string day)

    width: 290
    implicitHeight: column.implicitHeight + 28
    radius: 10
    color: style.editorFill
    border.color: style.editorBorder
    border.width: 1

    CalendarGridModel {
        id: calendar
        selectedDay: grid.selectedDay
        onDayPicked: day => { grid.selectedDay = day; grid.dateSelected(day) }
    }
    Component.onCompleted: calendar.showSelectedMonth()

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 12
        Item {
            width: parent.width
            height: 24
            Text {
                objectName: "calendarMonth"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: calendar.monthTitle
                color: grid.style.text
                font.family: "Figtree"
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Row {
                anchors.right: parent.right
                spacing: 2
                Repeater {
                    model: [{ symbol: "chevron.left", step: -1, name: qsTr("Previous month") },
                            { symbol: "chevron.right", step: 1, name: qsTr("Next month") }]
                    delegate: T.AbstractButton {
                        required property var modelData
                        width: 24
                        height: 24
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Accessible.onPressAction: calendar.changeMonth(modelData.step)
                        activeFocusOnTab: true
                        Keys.onSpacePressed: calendar.changeMonth(modelData.step)
                        Keys.onReturnPressed: calendar.changeMonth(modelData.step)
                        FocusRing { shown: parent.activeFocus }
                        onClicked: calendar.changeMonth(modelData.step)
                        background: Rectangle { radius: 6; color: grid.style.subtleFill }
                        contentItem: Item {
                            SymbolImage { anchors.centerIn: parent; name: modelData.symbol; size: 12; color: grid.style.ink }
                        }
                        PointingHandCursor {}
                    }
                }
            }
        }
        Grid {
            id: weekdays
            columns: 7
            columnSpacing: 2
            rowSpacing: 2
            readonly property real cellWidth: (column.width - 12) / 7
            Repeater {
                model: calendar.weekdaySymbols
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    width: weekdays.cellWidth
                    height: 22
                    text: modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: grid.style.meta
                    font.family: "Figtree"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }
        Grid {
            id: days
            objectName: "calendarDays"
            columns: 7
            columnSpacing: 2
            rowSpacing: 2
            Repeater {
                model: calendar.leadingBlanks
                delegate: Item { width: weekdays.cellWidth; height: 30 }
            }
            Repeater {
                model: calendar.days
                delegate: T.AbstractButton {
                    id: cell
                    required property var modelData
                    required property int index
                    objectName: "calendarDay_" + modelData.day
                    width: weekdays.cellWidth
                    height: 30
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.day
                    Accessible.selected: modelData.isSelected
                    Accessible.onPressAction: calendar.pickDay(index + 1)
                    activeFocusOnTab: true
                    Keys.onSpacePressed: calendar.pickDay(index + 1)
                    Keys.onReturnPressed: calendar.pickDay(index + 1)
                    FocusRing { shown: parent.activeFocus }
                    onClicked: calendar.pickDay(index + 1)
                    background: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: 28
                            height: 28
                            radius: 14
                            visible: cell.modelData.isSelected || cell.modelData.isToday
                            color: cell.modelData.isSelected ? grid.style.primaryButtonFill : "transparent"
                            border.width: cell.modelData.isSelected ? 0 : 1.2
                            border.color: Qt.rgba(grid.style.ink.r, grid.style.ink.g, grid.style.ink.b, 0.35)
                        }
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: cell.modelData.number
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: cell.modelData.isSelected ? "white" : cell.modelData.isToday ? grid.style.ink : grid.style.text
                        font.family: "Figtree"
                        font.pixelSize: 13
                        font.weight: cell.modelData.isSelected ? Font.Bold : cell.modelData.isToday ? Font.DemiBold : Font.Normal
                    }
                    PointingHandCursor {}
                }
            }
        }
    }
}
