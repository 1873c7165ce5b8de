import QtQuick
import Ombrix.Components
import Ombrix.Goals

// A duration in whole minutes (0 … 12 hours) on an hours wheel and a
// five-minute wheel, 192 × 187. It stores nothing: it shows `minutes` and
// says `minutesEdited` when a wheel changes it.
Item {
    id: root
    property int minutes: 0
    // The goal the wheels set ("Focus goal"): a screen reader says it with
    // each wheel's label.
    property string goalTitle
    signal minutesEdited(int minutes)
    function focusHours() { KeyboardFocus.handOver(hoursWheel) }

    implicitWidth: 192
    implicitHeight: 187
    width: 192
    height: 187

    GoalDurationPickerModel {
        id: picker
        minutes: root.minutes
        reduceMotion: Motion.reduceMotion
        onMinutesEdited: minutes => root.minutesEdited(minutes)
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Theme.sheetInnerBoxFill
        border.color: Theme.sheetInnerBoxBorder
        border.width: 1
    }

    Row {
        x: 9
        y: 7
        spacing: 6
        GoalNumberColumn {
            id: hoursWheel
            objectName: "hoursWheel"
            wheel: picker.hoursWheel
            accessibleName: qsTr("%1 %2").arg(root.goalTitle).arg(picker.hoursWheel.label)
            numberStackLeft: 5.25
            numberStackTop: 12.89
            labelLeft: 41.5
        }
        GoalNumberColumn {
            objectName: "minutesWheel"
            wheel: picker.minutesWheel
            accessibleName: qsTr("%1 %2").arg(root.goalTitle).arg(picker.minutesWheel.label)
            numberStackLeft: 5.25
            numberStackTop: 11.89
            labelLeft: 47
        }
    }
}
