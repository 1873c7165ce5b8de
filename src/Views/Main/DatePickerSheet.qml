import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The date-picker sheet the day title opens: a month grid without days after
// today, and "Cancel" and "Select", which both close it (a pick takes effect
// at once). It takes the keyboard while open, on the selected day (the arrow
// keys move between days, Tab walks the month arrows, the days and the
// buttons); Escape closes it. Its fill is opaque, as a sheet's is: nothing of
// the page behind reads through it.
Popup {
    id: sheet
    objectName: "datePickerSheet"
    property var view: mainView
    modal: true
    dim: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 30
    closePolicy: Popup.CloseOnEscape
    onOpened: calendar.focusSelectedDay()
    onClosed: view.closeDatePicker()
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.25) }
    background: Rectangle {
        radius: 12
        color: Theme.panelSolid
        border.color: Theme.popoverBorder
    }
    contentItem: Column {
        spacing: 20
        Accessible.role: Accessible.Dialog
        Accessible.name: heading.text
        Text {
            id: heading
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: qsTr("Select Date")
            font.family: "Figtree"
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        CalendarPopover {
            id: calendar
            anchors.horizontalCenter: parent.horizontalCenter
            width: 350
            selectedDate: sheet.view.selectedDate
            today: sheet.view.logicalToday
            canSelectFutureDates: false
            onDaySelected: day => sheet.view.pickDateInSheet(day)
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: [{ title: qsTr("Cancel"), accent: false }, { title: qsTr("Select"), accent: true }]
                delegate: PressScaleButton {
                    required property var modelData
                    text: modelData.title
                    focusCornerRadius: 8
                    onClicked: sheet.close()
                    contentItem: Rectangle {
                        implicitWidth: label.implicitWidth + 40
                        implicitHeight: label.implicitHeight + 16
                        radius: 8
                        color: modelData.accent ? Theme.accent : Qt.rgba(0.5, 0.5, 0.5, 0.2)
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: modelData.title
                            font.family: "Figtree"
                            font.pixelSize: 13
                            color: modelData.accent ? "white" : Theme.textPrimary
                        }
                    }
                }
            }
        }
    }
}
