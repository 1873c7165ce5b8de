import QtQuick
import QtQuick.Layouts
import Ombrix.Components
import Ombrix.Onboarding

// The onboarding step that makes sure the screen can be recorded. On an X11
// session a test capture succeeds at once and Next is enabled; elsewhere the
// step explains which sessions can be recorded and offers to quit, so the
// person can log in to one. Back and Next are the flow's to act on.
Item {
    id: root
    signal backRequested()
    signal nextRequested()
    readonly property alias permission: permission

    readonly property color brownAccent: "#492304"
    readonly property color privacyTextColor: "#89380E"
    readonly property string state_: permission.permissionState
    readonly property real imageAspect: illustration.status === Image.Ready && illustration.implicitHeight > 0
                                        ? illustration.implicitWidth / illustration.implicitHeight : 4 / 3
    readonly property var metrics: permission.layout(width, height, leftColumn.width, leftColumn.height, imageAspect)
    // Where the keyboard goes: Next once the screen can be recorded, else
    // the check or the way to the sessions that can be.
    readonly property Item primaryControl: nextButton.enabled ? nextButton
                                           : root.state_ === "needsAction" ? sessionsButton : requestButton
    // The check hides (or disables) the control that started it: the
    // keyboard goes on to what the answer offers, unless it is on another
    // control already.
    onPrimaryControlChanged: {
        const now = root.Window.activeFocusItem
        if (!now || !now.activeFocusOnTab || !now.visible || !now.enabled)
            stepFocus.passFocus(primaryControl)
    }
    FocusHandOff { id: stepFocus }

    ScreenRecordingPermission {
        id: permission
        onTerminateRequested: shell.requestQuit()
    }
    Component.onCompleted: permission.appear()
    Component.onDestruction: permission.disappear()

    // The main row: the explanation beside the illustration, centred in the
    // room left by the insets.
    Item {
        id: mainArea
        x: root.metrics.leadingInset
        y: 30
        width: Math.max(0, root.width - root.metrics.leadingInset - root.metrics.trailingInset)
        height: Math.max(0, root.height - 70)

        Row {
            anchors.centerIn: parent
            spacing: root.metrics.gap

            ColumnLayout {
                id: leftColumn
                objectName: "leftColumn"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(374, implicitWidth)
                spacing: 10

                Text {
                    text: qsTr("Last step!")
                    font.family: "Figtree"
                    font.weight: Font.Bold
                    font.pixelSize: 16
                    color: "#F96E00"
                }
                Text {
                    text: qsTr("Permission")
                    font.family: "Instrument Serif"
                    font.pixelSize: 28
                    color: "black"
                }
                Text {
                    Layout.fillWidth: true
                    Layout.maximumWidth: 374
                    text: qsTr("Ombrix can help understand your day.")
                    font.family: "Figtree"
                    font.weight: Font.Medium
                    font.pixelSize: 14
                    color: "#5B5B5B"
                    wrapMode: Text.Wrap
                }

                // How recordings stay private.
                Rectangle {
                    id: privacyCard
                    objectName: "privacyCard"
                    Layout.maximumWidth: 351
                    Layout.preferredWidth: Math.min(351, privacyColumn.implicitWidth + 32)
                    Layout.preferredHeight: privacyColumn.implicitHeight + 32
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.3)
                    border.width: 1
                    border.color: Qt.rgba(0.8, 0.278, 0, 0.15)

                    SoftShadow {
                        anchors.fill: parent
                        anchors.margins: -margin
                        z: -1
                        cornerRadius: 5
                        color: Qt.rgba(0.725, 0.608, 0.482, 0.3)
                        blur: 4
                    }

                    ColumnLayout {
                        id: privacyColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 10

                        RowLayout {
                            spacing: 8
                            Layout.fillWidth: true
                            SymbolImage {
                                Layout.alignment: Qt.AlignTop
                                name: "shield.fill"
                                size: 14
                                color: root.privacyTextColor
                            }
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Ombrix is built to be private and secure.")
                                font.family: "Figtree"
                                font.weight: Font.Bold
                                font.pixelSize: 14
                                color: root.privacyTextColor
                                wrapMode: Text.Wrap
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Ombrix stores all recordings locally on your computer, and can process everything privately on your device using local AI models.")
                            font.family: "Figtree"
                            font.weight: Font.Medium
                            font.pixelSize: 14
                            color: root.privacyTextColor
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("You are always in control — you can pause or turn off Ombrix whenever you like.")
                            font.family: "Figtree"
                            font.weight: Font.Medium
                            font.pixelSize: 14
                            color: root.privacyTextColor
                            wrapMode: Text.Wrap
                        }
                    }
                }

                // Where the step stands.
                Text {
                    objectName: "statusLine"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.maximumWidth: 374
                    visible: root.state_ !== "notRequested"
                    text: root.state_ === "granted" ? qsTr("✓ Permission granted! Click Next to continue.")
                                                    : permission.guidance
                    font.family: "Figtree"
                    font.pixelSize: 14
                    color: root.state_ === "granted" ? "#28A745" : "#FF8C00"
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                // The request button (not asked yet) or the two ways out (asked, still missing).
                CapsuleButton {
                    id: requestButton
                    objectName: "requestButton"
                    visible: root.state_ === "notRequested"
                    text: permission.isCheckingPermission ? qsTr("Checking...") : qsTr("Check Screen Access")
                    busy: permission.isCheckingPermission
                    enabled: !permission.isCheckingPermission
                    fill: "#FFC9A8"
                    onActivated: permission.requestPermission()
                }
                Row {
                    visible: root.state_ === "needsAction"
                    spacing: 12
                    CapsuleButton {
                        id: sessionsButton
                        objectName: "sessionsButton"
                        text: qsTr("Supported Sessions")
                        fill: "#FFC9A8"
                        onActivated: permission.openSystemSettings()
                    }
                    CapsuleButton {
                        objectName: "quitButton"
                        text: qsTr("Quit and Reopen")
                        fill: Qt.rgba(1, 1, 1, 0.69)
                        outline: "#D9D9D9"
                        onActivated: permission.quitAndReopen()
                    }
                }
            }

            // The illustration, when it loads.
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                visible: illustration.status === Image.Ready
                width: root.metrics.imageWidth
                height: root.metrics.imageHeight
                radius: 8
                color: "#FCFCFC"
                border.width: 1
                border.color: "#F0F0F0"
                SoftShadow {
                    anchors.fill: parent
                    anchors.margins: -margin
                    z: -1
                    cornerRadius: 8
                    color: Qt.rgba(0.725, 0.608, 0.482, 0.25)
                    blur: 3
                    offsetY: 2
                }
                Image {
                    id: illustration
                    anchors.fill: parent
                    anchors.margins: 1
                    source: "qrc:/ombrix/images/ScreenRecordingPermissions.svg"
                    sourceSize: Qt.size(1200, 900)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                }
            }
        }
    }

    // Back and Next, bottom right.
    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 60
        anchors.bottomMargin: 40
        spacing: 15

        SurfaceButton {
            id: backButton
            objectName: "backButton"
            text: qsTr("Back")
            fillColor: "white"
            foregroundColor: "#B6B6B6"
            borderColor: "#B6B6B6"
            cornerRadius: 200
            horizontalPadding: 32
            verticalPadding: 0
            fixedHeight: 44
            showShadow: false
            onActivated: root.backRequested()
            Text {
                text: qsTr("Back")
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 14
                font.letterSpacing: -0.48
                color: backButton.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        SurfaceButton {
            id: nextButton
            objectName: "nextButton"
            text: qsTr("Next")
            readonly property bool granted: root.state_ === "granted"
            fillColor: granted ? "#FF9F6F" : Qt.rgba(1, 159 / 255, 111 / 255, 0.3)
            foregroundColor: "white"
            borderColor: "#F4C8B1"
            innerGlowColor: Qt.rgba(1, 220 / 255, 203 / 255, 0.9)
            cornerRadius: 200
            horizontalPadding: 32
            verticalPadding: 0
            fixedHeight: 44
            enabled: granted
            onActivated: if (granted) root.nextRequested()
            Row {
                spacing: 6
                leftPadding: 4
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: qsTr("Next")
                    font.family: "Figtree"
                    font.weight: Font.Medium
                    font.pixelSize: 14
                    font.letterSpacing: -0.48
                    color: nextButton.labelColor
                    anchors.verticalCenter: parent.verticalCenter
                }
                SymbolImage {
                    name: "chevron.right"
                    size: 12
                    color: nextButton.labelColor
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    // A capsule with a brown label; a small spinner stands before the label while busy.
    component CapsuleButton: Rectangle {
        id: capsule
        property string text
        property bool busy: false
        property color fill
        property color outline: "transparent"
        signal activated()
        implicitWidth: capsuleLabel.implicitWidth + 24
        implicitHeight: 36
        radius: height / 2
        color: fill
        border.width: outline.a > 0 ? 1 : 0
        border.color: outline
        Row {
            id: capsuleLabel
            anchors.centerIn: parent
            spacing: 6
            // A small turning arc.
            Canvas {
                visible: capsule.busy
                width: 14; height: 14
                anchors.verticalCenter: parent.verticalCenter
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.lineWidth = 2
                    ctx.lineCap = "round"
                    ctx.strokeStyle = root.brownAccent
                    ctx.beginPath()
                    ctx.arc(7, 7, 5, 0, Math.PI * 1.5)
                    ctx.stroke()
                }
                RotationAnimator on rotation { from: 0; to: 360; duration: 800; loops: Animation.Infinite; running: capsule.busy }
            }
            Text {
                textFormat: Text.PlainText
                text: capsule.text
                font.family: "Figtree"
                font.weight: Font.DemiBold
                font.pixelSize: 12
                font.letterSpacing: -0.48
                color: root.brownAccent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            enabled: capsule.enabled
            onClicked: capsule.activated()
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (capsule.enabled) capsule.activated()
        activeFocusOnTab: true
        Keys.onSpacePressed: if (capsule.enabled) capsule.activated()
        Keys.onReturnPressed: if (capsule.enabled) capsule.activated()
        FocusRing { shown: parent.activeFocus }
    }
}
