import QtQuick
import QtQuick.Controls as C
import Ombrix.Settings
import Ombrix.Components
import Ombrix.ProviderSetup

// The command-line agent test: asks the chosen agent a small question and
// shows the verdict, with the run's log to copy after a failure. Two looks:
// the wizard's (onboarding) and the settings panel's.
Column {
    id: view
    property string selectedTool // "codex", "claude" or "" for none
    property bool usesOnboardingStyle: false
    property bool dark: false
    readonly property var style: SettingsStyle.palette(dark)
    readonly property bool hasTool: selectedTool.length > 0
    signal testCompleted(bool passed)
    spacing: 14

    AgentConnectionTest {
        id: test
        onTestCompleted: (passed) => view.testCompleted(passed)
    }
    ConnectionVerdictNotice { test: test }

    Text {
        width: view.width
        wrapMode: Text.WordWrap
        text: qsTr("We'll ask your CLI a simple question to verify it's working and signed in.")
        font.family: "Figtree"
        font.pixelSize: view.usesOnboardingStyle ? 16 : 12
        color: view.usesOnboardingStyle ? "#898989" : view.style.secondary
    }
    SettingsPrimaryButton {
        visible: !view.usesOnboardingStyle
        dark: view.dark
        title: test.isTesting ? qsTr("Testing…") : qsTr("Test CLI")
        systemImage: "bolt.fill"
        isLoading: test.isTesting
        isDisabled: !view.hasTool
        onTriggered: test.runTest(view.selectedTool)
    }
    SurfaceButton {
        id: onboardingButton
        objectName: "testButton"
        visible: view.usesOnboardingStyle
        text: test.isTesting ? qsTr("Testing…") : qsTr("Test CLI")
        enabled: !test.isTesting && view.hasTool
        opacity: view.hasTool ? 1 : 0.5
        fillColor: "#FDCEA4"
        foregroundColor: "#926244"
        borderColor: "#F1CEBC"
        innerGlowColor: "#FFECE6"
        cornerRadius: 200
        horizontalPadding: 24
        verticalPadding: 8
        fixedHeight: 41
        onActivated: if (enabled) test.runTest(view.selectedTool)
        Item {
            width: 16; height: 16
            anchors.verticalCenter: parent.verticalCenter
            C.BusyIndicator { anchors.centerIn: parent; visible: test.isTesting; running: visible; scale: 0.6 }
            SymbolImage { anchors.centerIn: parent; visible: !test.isTesting; name: "bolt.fill"; size: 13; color: onboardingButton.labelColor }
        }
        Text {
            textFormat: Text.PlainText
            text: onboardingButton.text
            color: onboardingButton.labelColor
            font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Text {
        visible: !view.hasTool
        text: qsTr("Select ChatGPT or Claude above before running the test.")
        font.family: "Figtree"; font.pixelSize: 12
        color: view.style.secondary
    }
    SettingsStatusDot {
        objectName: "passed"
        visible: test.success
        dark: view.dark
        state: "good"
        label: qsTr("Test successful.")
    }
    Column {
        visible: !test.success && test.resultMessage.length > 0
        spacing: 8
        width: view.width
        Row {
            spacing: 10
            SettingsStatusDot {
                objectName: "failed"
                dark: view.dark
                state: "bad"
                label: test.resultMessage
                maximumLabelWidth: view.width - 100
            }
            SettingsLinkButton {
                visible: test.debugOutput.length > 0
                dark: view.dark
                title: qsTr("Copy logs")
                onTriggered: test.copyDebugLogs()
            }
        }
        C.ScrollView {
            visible: test.debugOutput.length > 0
            width: parent.width
            height: Math.min(120, log.implicitHeight + 20)
            background: Rectangle { radius: 6; color: Qt.rgba(0, 0, 0, 0.03) }
            TextEdit {
                id: log
                objectName: "debugOutput"
                padding: 10
                width: view.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                text: test.debugOutput
                font.family: "monospace"; font.pixelSize: 11
                color: view.style.secondary
            }
        }
    }
}
