import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Ombrix.Components

// The lock screen of the Daily tab: the intro with its request button, the
// notification step and the provider step, one at a time over a preview of
// the page. The intro comes and goes at the leading edge, the other steps at
// the trailing edge, fading. Every text, flag and rule comes from the page
// model; the views only lay out and animate. The keyboard follows the steps:
// when the control that had it goes (a button that turns itself off as it
// acts, a step left), the next step's first control takes it as it shows.
Rectangle {
    id: root
    // "Continue to Daily" was pressed: the page opens in the flow's place.
    signal continued()
    property var model
    // The model, or empty defaults until one is given.
    readonly property var pageModel: model ? model : defaults
    property DailyPageDefaults defaults: DailyPageDefaults {}
    color: Theme.panelSolid
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Daily")

    // The page's preview under everything: whole in the light appearance,
    // barely there in the dark one.
    Image {
        objectName: "dailyAccessPreview"
        anchors.fill: parent
        source: "qrc:/ombrix/images/DailyAccessPreview.svg"
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectCrop
        opacity: Theme.isDark ? 0.04 : 1
        asynchronous: false
        Accessible.ignored: true
    }

    // The steps hold the keys between them: a control of theirs that goes
    // leaves the keyboard here, and it goes on to the first control shown.
    FocusScope {
        id: stage
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 28
        anchors.bottomMargin: 28
        readonly property string step: root.pageModel.accessStep
        readonly property bool holdsKeys: Window.activeFocusItem === stage
        onStepChanged: if (stage.activeFocus) stepFocus.passFocus(stage)
        onHoldsKeysChanged: if (holdsKeys) stepFocus.passFocus(stage)

        // Intro.
        StepPane {
            objectName: "dailyIntroStep"
            current: root.pageModel.accessStep === "intro"
            edge: -1
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 18
                AccessHeader { anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 480) - 48
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.family: "Figtree"
                    font.pixelSize: 15
                    color: Theme.textSecondary
                    text: root.pageModel.betaNotice
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 460) - 48
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    font.family: "Figtree"
                    font.weight: Font.DemiBold
                    font.pixelSize: 13
                    color: Theme.textSecondary
                    text: qsTr("Daily unlocks after 5 hours of analyzed timeline data. %1").arg(root.pageModel.progressText)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                RequestAccessButton {
                    objectName: "unlockDailyButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    granted: root.pageModel.accessRequestGranted
                    canRequest: root.pageModel.canRequestAccess
                    onClicked: root.pageModel.requestAccess()
                }
            }
        }

        // Notifications.
        StepPane {
            objectName: "dailyNotificationStep"
            current: root.pageModel.accessStep === "notifications"
            edge: 1
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 18
                AccessHeader { anchors.horizontalCenter: parent.horizontalCenter }
                StepCard {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 560)
                    radius: 28
                    horizontalPadding: 34
                    verticalPadding: 30
                    shadowBlur: 18
                    shadowOffset: 8
                    Column {
                        width: parent.width
                        spacing: 16
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            font.family: "Instrument Serif"
                            font.pixelSize: 30
                            color: Theme.textPrimary
                            text: qsTr("Turn on notifications to unlock Daily")
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, 420)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            font.family: "Figtree"
                            font.weight: Font.DemiBold
                            font.pixelSize: 16
                            color: Theme.textPrimary
                            text: qsTr("Ombrix uses notifications to tell you when your recap is ready.")
                        }
                        Text {
                            objectName: "notificationMessage"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(parent.width, 430)
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            font.family: "Figtree"
                            font.pixelSize: 14
                            color: Theme.textSecondary
                            text: root.pageModel.notificationMessage
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        // One action here: check whether a notification server answers.
                        SurfaceButton {
                            objectName: "notificationActionButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.pageModel.notificationButtonTitle
                            enabled: !root.pageModel.notificationButtonsDisabled
                            fillColor: Theme.primaryButtonFill
                            foregroundColor: Theme.primaryButtonText
                            borderColor: "transparent"
                            cornerRadius: 10
                            horizontalPadding: 24
                            verticalPadding: 12
                            showOverlayStroke: true
                            onActivated: root.pageModel.handleNotificationAction()
                            Text {
                                textFormat: Text.PlainText
                                text: parent.parent.text
                                font.family: "Figtree"
                                font.weight: Font.DemiBold
                                font.pixelSize: 15
                                color: Theme.primaryButtonText
                            }
                        }
                    }
                }
            }
        }

        // Provider.
        StepPane {
            objectName: "dailyProviderStep"
            current: root.pageModel.accessStep === "provider"
            edge: 1
            Column {
                anchors.centerIn: parent
                width: parent.width
                spacing: 14
                AccessHeader { anchors.horizontalCenter: parent.horizontalCenter }
                StepCard {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width, 460)
                    radius: 24
                    horizontalPadding: 28
                    verticalPadding: 24
                    shadowBlur: 14
                    shadowOffset: 6
                    Column {
                        width: parent.width
                        spacing: 12
                        Column {
                            width: parent.width
                            spacing: 6
                            Text {
                                width: parent.width
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                font.family: "Instrument Serif"
                                font.pixelSize: 24
                                color: Theme.textPrimary
                                text: qsTr("Pick your Daily provider")
                                Accessible.role: Accessible.Heading
                                Accessible.name: text
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(parent.width, 420)
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                font.family: "Figtree"
                                font.pixelSize: 13
                                color: Theme.textSecondary
                                text: qsTr("Choose how Daily generates your recap, or turn generation off. You can change this later.")
                            }
                        }
                        ActivityDots {
                            objectName: "providerActivity"
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: root.pageModel.isRefreshingProviders === true
                            running: visible && root.visible
                        }
                        DailyProviderList {
                            width: parent.width
                            model: root.pageModel
                        }
                        SurfaceButton {
                            objectName: "continueToDailyButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("Continue to Daily")
                            enabled: root.pageModel.canContinue
                            opacity: enabled ? 1 : 0.6
                            fillColor: Theme.primaryButtonFill
                            foregroundColor: Theme.primaryButtonText
                            borderColor: "transparent"
                            cornerRadius: 10
                            horizontalPadding: 20
                            verticalPadding: 10
                            showOverlayStroke: true
                            onActivated: {
                                root.continued()
                                root.pageModel.finishProviderOnboarding()
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: parent.parent.text
                                font.family: "Figtree"
                                font.weight: Font.DemiBold
                                font.pixelSize: 14
                                color: Theme.primaryButtonText
                            }
                        }
                    }
                }
            }
        }
    }

    FocusHandOff { id: stepFocus }

    ConfettiBurst {
        anchors.fill: parent
        visible: root.pageModel.confettiTrigger >= 1
        trigger: root.pageModel.confettiTrigger
        z: 10
    }

    // One step: shown while it is the current one; it comes from and goes
    // to its edge (-1 leading, 1 trailing) while fading, on a spring of
    // 0.42 s and 0.88.
    component StepPane: Item {
        id: pane
        property bool current: false
        property int edge: 1
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        enabled: current
        opacity: current ? 1 : 0
        visible: opacity > 0.001
        transform: Translate {
            x: pane.current ? 0 : pane.edge * pane.width
            Behavior on x {
                enabled: !Motion.reduceMotion
                OmbrixSpring { response: 0.42; dampingFraction: 0.88 }
            }
        }
        Behavior on opacity {
            enabled: !Motion.reduceMotion
            OmbrixSpring { response: 0.42; dampingFraction: 0.88 }
        }
    }

    // "Ombrix Daily" with its tilted "BETA" tag, at the top of every step.
    component AccessHeader: Row {
        spacing: 4
        Accessible.role: Accessible.Heading
        Accessible.name: qsTr("Ombrix Daily")
        Text {
            textFormat: Text.PlainText
            text: qsTr("Ombrix Daily")
            font.family: "Instrument Serif"
            font.italic: true
            font.pixelSize: 38
            color: Theme.textPrimary
            Accessible.ignored: true
        }
        Rectangle {
            id: tag
            width: tagText.implicitWidth + 16
            height: tagText.implicitHeight + 8
            radius: 6
            color: Qt.rgba(0.98, 0.55, 0.20, 1)
            rotation: -12
            transform: Translate { x: -4; y: -4 }
            Accessible.ignored: true
            Text {
                id: tagText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: qsTr("BETA")
                font.family: "Figtree"
                font.weight: Font.Bold
                font.pixelSize: 11
                color: Theme.primaryButtonText
            }
        }
    }

    // The rounded card a step's content lies on.
    component StepCard: Item {
        id: stepCard
        default property alias content: inner.data
        property real radius: 24
        property real horizontalPadding: 28
        property real verticalPadding: 24
        property real shadowBlur: 14
        property real shadowOffset: 6
        implicitHeight: inner.childrenRect.height + 2 * verticalPadding
        height: implicitHeight
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -margin
            cornerRadius: stepCard.radius
            color: Qt.rgba(0, 0, 0, 0.08)
            blur: stepCard.shadowBlur
            offsetY: stepCard.shadowOffset
        }
        Rectangle {
            anchors.fill: parent
            radius: stepCard.radius
            color: Theme.summaryCardFill
            border.color: Theme.summaryCardBorder
            border.width: 1
        }
        Item {
            id: inner
            x: stepCard.horizontalPadding
            y: stepCard.verticalPadding
            width: stepCard.width - 2 * stepCard.horizontalPadding
            height: childrenRect.height
        }
    }

    // "Unlock Daily": once tapped it turns into a check mark and "Daily
    // Unlocked", grows a little and sends out a fading ring; it takes no
    // more taps then.
    component RequestAccessButton: AccessButtonStyle {
        id: button
        property bool granted: false
        property bool canRequest: false
        enabled: canRequest && !granted
        text: granted ? qsTr("Daily Unlocked") : qsTr("Unlock Daily")
        transformOrigin: Item.Center
        scale: granted ? 1.015 : 1
        Behavior on scale { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
        readonly property color labelColor: canRequest ? Theme.primaryButtonText : Theme.textSecondary
        contentItem: Item {
            implicitWidth: Math.max(idleLabel.implicitWidth, grantedLabel.implicitWidth) + 52
            implicitHeight: Math.max(idleLabel.implicitHeight, grantedLabel.implicitHeight) + 26
            // The ring that grows and fades out at the tap.
            Rectangle {
                objectName: "unlockRing"
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 1.5
                border.color: Qt.rgba(1, 1, 1, 0.24)
                scale: button.granted ? 1.08 : 0.96
                opacity: button.granted ? 0 : 0.65
                Behavior on scale { NumberAnimation { duration: 240; easing.type: Easing.OutQuad } }
                Behavior on opacity { NumberAnimation { duration: 240; easing.type: Easing.OutQuad } }
            }
            SoftShadow {
                anchors.fill: plate
                anchors.margins: -margin
                cornerRadius: 10
                color: Qt.rgba(0, 0, 0, 0.12)
                blur: 8
                offsetY: 4
            }
            SoftShadow {
                anchors.fill: plate
                anchors.margins: -margin
                cornerRadius: 10
                color: Qt.rgba(0, 0, 0, 0.08)
                blur: 4
                offsetY: 2
            }
            Rectangle {
                id: plate
                anchors.fill: parent
                radius: 10
                color: button.canRequest ? Theme.primaryButtonFill : Theme.secondaryButtonFill
                border.width: 1.5
                border.color: Qt.rgba(1, 1, 1, 0.16)
            }
            Text {
                id: idleLabel
                objectName: "unlockDailyLabel"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: button.granted ? -5 : 0
                textFormat: Text.PlainText
                text: qsTr("Unlock Daily")
                font.family: "Figtree"
                font.weight: Font.DemiBold
                font.pixelSize: 15
                color: button.labelColor
                opacity: button.granted ? 0 : 1
                Behavior on opacity { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
                Behavior on anchors.verticalCenterOffset { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
            }
            Row {
                id: grantedLabel
                objectName: "dailyUnlockedLabel"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: button.granted ? 0 : 5
                spacing: 8
                opacity: button.granted ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
                Behavior on anchors.verticalCenterOffset { NumberAnimation { duration: 260; easing.type: Easing.InOutQuad } }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 14
                    color: button.labelColor
                }
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Daily Unlocked")
                    font.family: "Figtree"
                    font.weight: Font.DemiBold
                    font.pixelSize: 15
                    color: button.labelColor
                }
            }
        }
        PointingHandCursor { enabled: button.enabled }
    }

    // A small turning ring of dots, in the accent colour.
    component ActivityDots: Item {
        id: dots
        property bool running: false
        implicitWidth: 18
        implicitHeight: 18
        Accessible.role: Accessible.Animation
        Accessible.name: qsTr("Checking providers")
        Repeater {
            model: 8
            Rectangle {
                required property int index
                width: 3
                height: 3
                radius: 1.5
                color: Theme.accent
                opacity: 0.25 + 0.75 * index / 7
                x: dots.width / 2 - 1.5 + 7 * Math.cos(index * Math.PI / 4)
                y: dots.height / 2 - 1.5 + 7 * Math.sin(index * Math.PI / 4)
            }
        }
        RotationAnimation on rotation {
            running: dots.running
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
