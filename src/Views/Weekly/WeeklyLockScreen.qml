import QtQuick
import Ombrix.Components

// Shown until the journal holds 30 hours of analysed timeline (or while the
// manual lock holds): a blurred, slowly scrolling preview of the dashboard
// drawn from sample data, a wash over it, and the lock card with the recorded
// time, the progress and the notify button. Every value comes from `page`.
Item {
    id: root
    property var page
    // Sample sections for the preview; the Sankey model holds the preview's own week.
    property var previewSankey
    property var previewSections
    property bool dark: Theme.isDark
    readonly property var palette: page ? page.palette(dark) : ({ title: "transparent", text: "transparent", secondaryText: "transparent", cardFill: "transparent", cardBorder: "transparent", cardFillStrong: "transparent", cardInnerStroke: "transparent", highlightChipFill: "transparent", rowFill: "transparent", softAccentFill: "transparent", softAccentBorder: "transparent", accent: "transparent" })
    readonly property var theme: Theme.palette(dark)
    readonly property bool animates: visible && !Motion.reduceMotion
    objectName: "weeklyLockScreen"
    clip: true

    // The preview: sample cards, blurred, scrolling up and down.
    Item {
        id: previewArea
        anchors.fill: parent
        opacity: 0.46
        // The samples never take the pointer: no hover card, no highlighted ribbon.
        enabled: false
        Column {
            id: previewColumn
            readonly property real previewScale: root.page ? root.page.previewScale(root.width) : 0.58
            readonly property real travel: root.page ? root.page.previewTravel(previewScale, root.height) : 96
            objectName: "weeklyPreviewColumn"
            x: (parent.width - width) / 2
            width: 958
            y: Motion.reduceMotion ? -0.32 * travel : root.height * 0.08
            scale: previewScale
            transformOrigin: Item.Top
            spacing: 24
            topPadding: 26
            bottomPadding: 26
            visible: !previewBlur.ready
            WeeklyDonutSection {
                width: 958
                height: 300
                model: root.previewSections
                dark: root.dark
            }
            Item {
                width: 958
                height: 339
                clip: true
                WeeklyOverviewSection {
                    width: 958
                    height: implicitHeight
                    model: root.previewSections
                    dark: root.dark
                }
            }
            WeeklyTreemapSection {
                width: 958
                height: implicitHeight
                model: root.previewSections
                dark: root.dark
            }
            Item {
                width: 958
                height: 548
                clip: true
                Loader {
                    active: !!root.previewSankey
                    sourceComponent: WeeklySankeySection {
                        width: 958
                        height: implicitHeight
                        model: root.previewSankey
                        dark: root.dark
                    }
                }
            }
            WeeklyHeatmapSection {
                width: 958
                height: implicitHeight
                model: root.previewSections
                dark: root.dark
            }
            WeeklyContextChartsSection {
                width: 958
                height: implicitHeight
                model: root.previewSections
                dark: root.dark
            }
            SequentialAnimation on y {
                running: root.animates
                loops: Animation.Infinite
                NumberAnimation { from: root.height * 0.08; to: -previewColumn.travel; duration: 26000 }
                NumberAnimation { to: root.height * 0.08; duration: 26000 }
            }
        }
        BlurredSnapshot {
            id: previewBlur
            objectName: "weeklyPreviewBlur"
            anchors.fill: previewColumn
            source: previewColumn
            deviation: 2.2
            saturation: 1.04
            // The picture is taken when this shows: only once the cards are laid out.
            visible: previewColumn.height > 100
            scale: previewColumn.scale
            transformOrigin: Item.Top
        }
    }

    // The wash over the preview.
    Rectangle {
        anchors.fill: parent
        radius: 8
        visible: root.dark
        color: Qt.rgba(root.theme.panelSolid.r, root.theme.panelSolid.g, root.theme.panelSolid.b, 0.78)
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        visible: !root.dark
        color: Qt.rgba(1, 0.973, 0.941, 0.28)
        Rectangle {
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(1, 0.886, 0.769, 0.22) }
                GradientStop { position: 0.5; color: Qt.rgba(0.992, 0.953, 0.918, 0.42) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0.68) }
            }
        }
    }

    // The lock card, designed at 485 × 276 and scaled to the space.
    Item {
        id: card
        objectName: "weeklyLockCard"
        width: 485
        height: 276
        anchors.centerIn: parent
        scale: root.page ? root.page.lockCardScale(root.width, root.height) : 1

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: root.theme.panelSolid
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: root.palette.cardFillStrong
                border.color: root.palette.cardInnerStroke
                border.width: 1
            }
        }

        Column {
            x: 241.5 - width / 2
            y: 48.9 - height / 2
            width: 333
            spacing: 4
            Text {
                width: parent.width
                height: 26.4
                text: qsTr("Unlock Weekly")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 17
                font.family: "Instrument Serif"
                font.pixelSize: 22
                color: root.palette.text
            }
            Text {
                width: parent.width
                height: 16.8
                text: qsTr("Weekly unlocks after 30 hours of recorded timeline data")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                elide: Text.ElideRight
                font.family: "Figtree"
                font.pixelSize: 14
                color: root.palette.secondaryText
            }
        }

        // The countdown pill.
        Rectangle {
            x: 244.39 - width / 2
            y: 120.49 - height / 2
            width: 166
            height: 60
            radius: 30
            color: root.palette.highlightChipFill
            border.color: Qt.rgba(1, 0.537, 0.016, 0.5)
            border.width: 1
            Rectangle {
                anchors.fill: parent
                radius: 30
                color: Qt.rgba(1, 1, 1, 0.06)
            }
            Text {
                objectName: "weeklyAccessRecorded"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -0.8
                width: 142
                height: 27
                text: root.page ? root.page.accessRecordedText : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 15
                font.family: "Instrument Serif"
                font.pixelSize: 20
                color: root.theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // The progress bar with its turning logo.
        Item {
            id: bar
            readonly property real barWidth: 413.35
            readonly property real fill: barWidth * Math.max(0, Math.min(1, root.page ? root.page.accessProgress : 0))
            x: 246.82 - width / 2
            y: 171.6 - height / 2
            width: barWidth + 24
            height: 24
            Rectangle {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: bar.barWidth
                height: 8
                radius: 4
                color: root.palette.rowFill
            }
            Rectangle {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(bar.fill, 0)
                height: 8
                radius: 4
                visible: width > 0
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#C6D9FF" }
                    GradientStop { position: 1; color: "#FF9A78" }
                }
            }
            Rectangle {
                objectName: "weeklyAccessKnob"
                x: bar.fill
                width: 24
                height: 24
                radius: 12
                color: "#FF6E00"
                Image {
                    id: logo
                    objectName: "weeklyAccessLogo"
                    anchors.centerIn: parent
                    width: 13.5
                    height: 13.5
                    source: "qrc:/ombrix/menubar/OmbrixLogo.svg"
                    sourceSize: Qt.size(28, 28)
                    fillMode: Image.PreserveAspectFit
                    Accessible.ignored: true
                    RotationAnimation on rotation {
                        running: root.animates
                        from: 0
                        to: 360
                        duration: 22000
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) logo.rotation = 0
                    }
                }
            }
        }

        // The notify button.
        Rectangle {
            id: notifyButton
            readonly property bool enabledState: root.page ? root.page.notifyButtonEnabled : false
            objectName: "weeklyNotifyButton"
            x: 247.94 - width / 2
            y: 229 - height / 2
            width: 188
            height: 36
            radius: 4
            color: enabledState ? root.theme.primaryButtonFill : root.theme.secondaryButtonFill
            opacity: notifyMouse.pressed && enabledState ? 0.85 : 1
            Accessible.role: Accessible.Button
            Accessible.name: buttonText.text
            Accessible.focusable: true
            Accessible.onPressAction: if (enabledState) root.page.notify()
            // Tab reaches it while it can be pressed (Space or Return, as any button).
            activeFocusOnTab: enabledState
            FocusRing { shown: notifyButton.activeFocus; cornerRadius: 4 }
            Text {
                id: buttonText
                anchors.centerIn: parent
                width: 140
                text: root.page ? root.page.notifyButtonTitle : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 14
                color: notifyButton.enabledState ? root.theme.primaryButtonText : root.theme.textSecondary
            }
            MouseArea {
                id: notifyMouse
                anchors.fill: parent
                enabled: notifyButton.enabledState
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.page.notify()
            }
        }
    }
}
