import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The date-picker sheet the day title opens: a month grid without days after
// today, and "Cancel" and "Select", which both close it (a pick takes effect
// at once).
Popup {
    id: sheet
    property var view: mainView
    modal: true
    anchors.centerIn: Overlay.overlay
    width: 420
    padding: 30
    closePolicy: Popup.CloseOnEscape
    onClosed: view.closeDatePicker()
    background: Rectangle {
        radius: 12
        color: Theme.popoverFill
        border.color: Theme.popoverBorder
    }
    contentItem: Column {
        spacing: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Select Date")
            font.family: "Figtree"
            font.pixelSize: 22
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        CalendarPopover {
            anchors.horizontalCenter: parent.horizontalCenter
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
