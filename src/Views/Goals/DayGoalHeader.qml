import QtQuick
import Ombrix.Components
import Ombrix.Goals

// "Today’s targets" (360 × 213, stretching to the width it is given): the
// focus reached against the target as a bar of category segments with its
// legend, the distraction budget left as a bar that loses its slice with a
// flash and shakes its row, and the recording status. With today's goals
// skipped it shows "Set today’s goals" with greyed placeholder bars instead.
// The day panel sets the inputs; both buttons say `setGoals`.
Item {
    id: header
    objectName: "dayGoalHeader"
    property real focusTargetDuration: 0
    property real focusDuration: 0
    // [{id, name, colorHex, duration}] in the order to draw.
    property var focusCategories: []
    property real distractionLimitDuration: 0
    property real distractedDuration: 0
    property bool showsDisabledState: false
    // The title for the day shown ("Today’s targets" on today).
    property string title: qsTr("Today’s targets")
    // "active", "pausedTimed", "pausedIndefinite" or "stopped".
    property string recordingMode: "active"
    signal setGoals()

    implicitWidth: 360
    implicitHeight: 213
    height: 213
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: showsDisabledState ? qsTr("Set today’s goals") : header.title

    readonly property color labelColor: Theme.isDark ? Theme.textSecondary : Theme.textTertiary
    readonly property color inactiveTail: Theme.targetsTrackFill

    DayGoalHeaderModel {
        id: headerModel
        focusTargetDuration: header.focusTargetDuration
        focusDuration: header.focusDuration
        focusCategories: header.focusCategories
        distractionLimitDuration: header.distractionLimitDuration
        distractedDuration: header.distractedDuration
        showsDisabledState: header.showsDisabledState
        recordingMode: header.recordingMode
        reduceMotion: Motion.reduceMotion
        appActive: Qt.application.state === Qt.ApplicationActive
    }
    Component.onCompleted: headerModel.appeared()
    Component.onDestruction: headerModel.disappeared()

    Rectangle {
        anchors.fill: parent
        color: Theme.targetsFill
    }

    // Progress.
    Item {
        id: active
        objectName: "dayGoalHeaderActive"
        anchors.fill: parent
        visible: !header.showsDisabledState
        enabled: visible

        Text {
            x: 17; y: 18.96
            textFormat: Text.PlainText
            text: header.title
            font.family: "Instrument Serif"
            font.pixelSize: 24
            color: Theme.textPrimary
        }
        CategoryEditCircleButton {
            objectName: "editGoalsButton"
            x: 323; y: 22.25
            diameter: 20
            text: qsTr("Edit goals")
            onClicked: header.setGoals()
        }
        Text {
            objectName: "goalStatusText"
            x: 17; y: 55.68
            width: 310
            textFormat: Text.PlainText
            text: headerModel.statusText
            font.family: "Figtree"
            font.pixelSize: 11
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        // Focus.
        Item {
            y: 88
            Text {
                x: 49; y: 2.5
                textFormat: Text.PlainText
                text: qsTr("Focus")
                font.family: "Figtree"
                font.pixelSize: 11
                color: header.labelColor
            }
            GoalMetricText {
                objectName: "focusMetric"
                x: 222.15; y: 0
                // Up to the panel's margin, where the edit button ends.
                maximumWidth: header.width - x - 17
                value: headerModel.focusValue
                suffix: headerModel.focusSuffix
                accent: "#628CFF"
                gradientStart: "#5B87FF"
                gradientEnd: "#003EE9"
                prominent: headerModel.focusProminent
            }
        }
        Item {
            objectName: "focusBar"
            x: 39; y: 106.04
            width: 269; height: 14
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Theme.targetsTrackFill
                border.width: 0.5
                border.color: headerModel.focusFulfilled ? Qt.rgba(0x91 / 255, 0xAE / 255, 1, 0.9) : Theme.targetsTrackBorder
            }
            SoftShadow {
                visible: headerModel.focusFulfilled
                anchors.fill: parent
                anchors.margins: -margin
                color: Qt.rgba(0x62 / 255, 0x8C / 255, 1, 0.5)
                cornerRadius: 2
                blur: 3
            }
            Repeater {
                model: headerModel.focusSegments
                delegate: Rectangle {
                    objectName: "focusSegment_" + modelData.id
                    x: modelData.x
                    y: 3
                    width: modelData.width
                    height: 8
                    radius: 4
                    visible: width > 0.01
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(seg.r, seg.g, seg.b, headerModel.focusFulfilled ? 0.82 : 1) }
                        GradientStop { position: 0.5; color: seg }
                        GradientStop { position: 1; color: Qt.rgba(seg.r, seg.g, seg.b, headerModel.focusFulfilled ? 0.72 : 1) }
                    }
                    readonly property color seg: modelData.color
                    Behavior on width {
                        enabled: headerModel.animates
                        NumberAnimation { duration: 820; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.18, 0.88, 0.2, 1.0, 1, 1] }
                    }
                    Behavior on x {
                        enabled: headerModel.animates
                        NumberAnimation { duration: 820; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.18, 0.88, 0.2, 1.0, 1, 1] }
                    }
                }
            }
        }
        Item {
            x: 38; y: 120
            width: 232.277; height: 14
            TargetLegendTail {
                anchors.fill: parent
                fillColor: Qt.rgba(header.inactiveTail.r, header.inactiveTail.g, header.inactiveTail.b,
                                   header.inactiveTail.a * 0.72)
            }
            Item {
                x: 13.06
                width: 225 - 13.06
                height: parent.height
                clip: true
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Repeater {
                        model: headerModel.legend
                        delegate: Row {
                            spacing: 2
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 4; height: 4; radius: 2
                                color: modelData.color
                            }
                            Text {
                                objectName: "legend_" + modelData.name
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                textFormat: Text.PlainText
                                text: modelData.name
                                font.family: "Figtree"
                                font.pixelSize: 8
                                font.weight: Font.Medium
                                color: Theme.textPrimary
                            }
                        }
                    }
                }
            }
        }
        GoalIconBubble {
            x: 11; y: 102
            kind: "focus"
        }

        // Distraction, shaken when the budget loses a slice.
        Item {
            id: distractionRow
            y: 158
            width: 360; height: 56
            property real impact: headerModel.impactToken
            Behavior on impact {
                enabled: !Motion.reduceMotion
                NumberAnimation { duration: 420; easing.type: Easing.Linear }
            }
            x: headerModel.shakeOffset(impact)

            // The label keeps its width; the figure gives way.
            Item {
                x: 57.08; y: 0
                width: 236
                height: 20
                clip: true
                GoalMetricText {
                    objectName: "distractionMetric"
                    value: headerModel.distractionValue
                    suffix: headerModel.distractionSuffix
                    accent: "#FC675F"
                    gradientStart: "#FF8C85"
                    gradientEnd: "#FC675F"
                    prominent: headerModel.distractionProminent
                }
                Text {
                    id: budgetLabel
                    anchors.right: parent.right
                    y: 2
                    textFormat: Text.PlainText
                    text: qsTr("Distraction budget")
                    font.family: "Figtree"
                    font.pixelSize: 11
                    color: header.labelColor
                }
            }
            Item {
                objectName: "distractionBar"
                x: 57.25; y: 19.04
                width: 259; height: 14
                Rectangle {
                    anchors.fill: parent
                    radius: 2
                    color: Theme.targetsTrackFill
                    border.width: 0.5
                    border.color: Theme.targetsTrackBorder
                }
                Rectangle {
                    objectName: "distractionRemaining"
                    x: headerModel.remainingX
                    y: 4
                    width: headerModel.remainingWidth
                    height: 6
                    radius: 3
                    color: Theme.isDark ? "#FF6849" : "#FA8282"
                    Behavior on x {
                        enabled: headerModel.animates
                        NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.16, 1.0, 0.3, 1.0, 1, 1] }
                    }
                    Behavior on width {
                        enabled: headerModel.animates
                        NumberAnimation { duration: 180; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.16, 1.0, 0.3, 1.0, 1, 1] }
                    }
                }
                // The slice just used up: full for a moment, then shrinking
                // toward its right-hand end while it fades.
                Rectangle {
                    id: loss
                    objectName: "distractionLoss"
                    visible: headerModel.hasLoss
                    x: headerModel.lossX
                    y: 4
                    width: headerModel.lossWidth
                    height: 6
                    radius: 3
                    opacity: 0
                    transform: Scale { id: lossScale; origin.x: loss.width; xScale: 1 }
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(1, 0xBE / 255, 0x71 / 255, 0.96) }
                        GradientStop { position: 1; color: Qt.rgba(1, 0x84 / 255, 0x69 / 255, 0.74) }
                    }
                }
                Rectangle {
                    id: flash
                    anchors.fill: parent
                    radius: 2
                    color: "#FF6857"
                    opacity: 0
                }
                Connections {
                    target: headerModel
                    property int lastToken: -1
                    Component.onCompleted: lastToken = headerModel.lossToken
                    function onDisplayChanged() {
                        if (headerModel.lossToken === lastToken)
                            return
                        lastToken = headerModel.lossToken
                        if (Motion.reduceMotion || !headerModel.hasLoss)
                            return
                        lossAnimation.restart()
                    }
                }
                ParallelAnimation {
                    id: lossAnimation
                    PropertyAction { target: loss; property: "opacity"; value: 1 }
                    PropertyAction { target: lossScale; property: "xScale"; value: 1 }
                    PropertyAction { target: flash; property: "opacity"; value: 0.2 }
                    NumberAnimation { target: flash; property: "opacity"; to: 0; duration: 360; easing.type: Easing.OutQuad }
                    SequentialAnimation {
                        PauseAnimation { duration: 90 }
                        ParallelAnimation {
                            NumberAnimation { target: loss; property: "opacity"; to: 0; duration: 640; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.18, 0.78, 0.18, 1.0, 1, 1] }
                            NumberAnimation { target: lossScale; property: "xScale"; to: 0.01; duration: 640; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.18, 0.78, 0.18, 1.0, 1, 1] }
                        }
                    }
                }
            }
            GoalIconBubble {
                x: 305.25; y: 3.08
                kind: "distraction"
            }
        }
    }

    // Today's goals skipped.
    Item {
        objectName: "dayGoalHeaderDisabled"
        anchors.fill: parent
        visible: header.showsDisabledState
        enabled: visible

        Text {
            x: 17; y: 18.96
            textFormat: Text.PlainText
            text: qsTr("Set today’s goals")
            font.family: "Instrument Serif"
            font.pixelSize: 24
            color: Theme.textPrimary
        }
        PressScaleButton {
            objectName: "setGoalsButton"
            x: 268; y: 18.96
            text: qsTr("Set goals")
            onClicked: header.setGoals()
            contentItem: Item {
                implicitWidth: setGoalsText.implicitWidth + 24
                implicitHeight: 30
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Theme.primaryButtonFill
                    border.color: Theme.primaryButtonBorder
                    border.width: 1
                }
                InnerGlow {
                    anchors.fill: parent
                    color: Theme.primaryButtonInnerGlow
                    cornerRadius: height / 2
                    radius: 3
                }
                Text {
                    id: setGoalsText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: qsTr("Set goals")
                    font.family: "Figtree"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.primaryButtonText
                }
            }
            PointingHandCursor {}
        }
        Text {
            x: 17; y: 61.98
            textFormat: Text.PlainText
            text: qsTr("Set your goals for today to activate the progress bars below.")
            font.family: "Figtree"
            font.pixelSize: 11
            color: Theme.textSecondary
        }
        Rectangle {
            x: 39; y: 98.04
            width: 269; height: 12
            radius: 2
            color: Theme.targetsInactiveTrack
            Rectangle { x: 0; y: 3; width: 260.089; height: 6; radius: 3; color: Theme.targetsInactiveFill }
        }
        TargetLegendTail {
            x: 34.06; y: 112
            width: 236.213; height: 14
            fillColor: Qt.rgba(header.inactiveTail.r, header.inactiveTail.g, header.inactiveTail.b,
                               header.inactiveTail.a * 0.72)
        }
        GoalIconBubble {
            x: 11; y: 94
            kind: "focus"
            tint: Theme.textMuted
        }
        Rectangle {
            x: 57.25; y: 141.65
            width: 259; height: 14
            radius: 2
            color: Theme.targetsInactiveTrack
            Rectangle { x: 8.71; y: 4; width: 245.979; height: 6; radius: 3; color: Theme.targetsInactiveFill }
        }
        TargetLegendTail {
            x: 80.04; y: 157.62
            width: 236.213; height: 14
            transform: Scale { origin.x: 236.213 / 2; xScale: -1 }
            fillColor: Qt.rgba(header.inactiveTail.r, header.inactiveTail.g, header.inactiveTail.b,
                               header.inactiveTail.a * 0.72)
        }
        GoalIconBubble {
            x: 305.25; y: 137.65
            kind: "distraction"
            tint: Theme.textMuted
        }
    }

    // The inner glow and the bottom hairline.
    InnerGlow {
        anchors.fill: parent
        color: Qt.rgba(Theme.panelInnerGlow.r, Theme.panelInnerGlow.g, Theme.panelInnerGlow.b, Theme.panelInnerGlow.a * 0.5)
        radius: 3
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.targetsBorder
    }
}
