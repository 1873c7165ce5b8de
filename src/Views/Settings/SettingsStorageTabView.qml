import QtQuick
import Ombrix.Components

// The Storage tab: recording status with the status check, the capture
// quality with its estimate, and the disk use of each kind against its cap,
// over a StorageSettingsViewModel. A lowered cap asks before it applies.
Column {
    id: tab
    objectName: "storageTab"
    property QtObject viewModel: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var vm: viewModel
    spacing: 44

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Recording status")
        subtitle: qsTr("Ensure Ombrix can capture your screen.")
        Column {
            width: parent.width
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Screen recording permission")
                showsDivider: true
                SettingsStatusDot {
                    objectName: "permissionStatus"
                    dark: tab.dark
                    state: tab.vm ? tab.vm.permissionState : "bad"
                    label: tab.vm ? tab.vm.permissionLabel : qsTr("Missing")
                }
            }
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Recorder")
                showsDivider: false
                SettingsStatusDot {
                    objectName: "recorderStatus"
                    dark: tab.dark
                    state: tab.vm ? tab.vm.recorderState : "bad"
                    label: tab.vm ? tab.vm.recorderLabel : qsTr("Permission required")
                }
            }
            Item { width: 1; height: 18 }
            Row {
                spacing: 14
                SettingsPrimaryButton {
                    objectName: "statusCheckButton"
                    dark: tab.dark
                    title: tab.vm && tab.vm.isRefreshingStorage ? qsTr("Checking…") : qsTr("Run status check")
                    isLoading: tab.vm ? tab.vm.isRefreshingStorage : false
                    onTriggered: if (tab.vm) tab.vm.runStorageStatusCheck()
                }
                SettingsMetadata {
                    objectName: "lastChecked"
                    dark: tab.dark
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: tab.vm ? tab.vm.lastCheckedText : ""
                }
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Recording quality")
        subtitle: qsTr("Higher resolution and more frequent captures use more disk.")
        Column {
            width: parent.width
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Resolution")
                subtitle: qsTr("Height each frame is scaled to")
                showsDivider: true
                SettingsMenuButton {
                    objectName: "resolutionMenu"
                    dark: tab.dark
                    accessibleName: qsTr("Resolution")
                    title: tab.vm ? tab.vm.captureHeightLabel : ""
                    options: tab.vm ? tab.vm.heightOptions.map(o => o.label) : []
                    onSelected: index => tab.vm.setCaptureHeight(tab.vm.heightOptions[index].value)
                }
            }
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Capture frequency")
                subtitle: qsTr("How often a frame is taken")
                showsDivider: false
                SettingsMenuButton {
                    objectName: "intervalMenu"
                    dark: tab.dark
                    accessibleName: qsTr("Capture frequency")
                    title: tab.vm ? tab.vm.captureIntervalLabel : ""
                    options: tab.vm ? tab.vm.intervalOptions.map(o => o.label) : []
                    onSelected: index => tab.vm.setCaptureInterval(tab.vm.intervalOptions[index].value)
                }
            }
            Item { width: 1; height: 18 }
            Column {
                width: parent.width
                spacing: 4
                SettingsMetadata {
                    objectName: "estimateText"
                    dark: tab.dark
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: tab.vm ? tab.vm.recordingEstimateText : ""
                }
                SettingsMetadata {
                    objectName: "observedRateText"
                    dark: tab.dark
                    width: parent.width
                    wrapMode: Text.WordWrap
                    visible: text.length > 0
                    text: tab.vm ? tab.vm.observedRateText : ""
                }
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Disk usage")
        subtitle: qsTr("Open folders or adjust per-type storage caps.")
        Column {
            width: parent.width
            StorageUsageRow {
                objectName: "recordingsUsage"
                width: parent.width
                dark: tab.dark
                label: qsTr("Recordings")
                summary: tab.vm ? tab.vm.recordingsSummary : ""
                share: tab.vm ? tab.vm.recordingsShare : -1
                limitIndex: tab.vm ? tab.vm.recordingsLimitIndex : 0
                options: tab.vm ? tab.vm.limitOptionLabels : []
                showsDivider: true
                onOpenRequested: tab.vm.openRecordingsFolder()
                onLimitChosen: index => tab.vm.handleLimitSelection(0, index)
            }
            StorageUsageRow {
                objectName: "timelapsesUsage"
                width: parent.width
                dark: tab.dark
                label: qsTr("Timelapses")
                summary: tab.vm ? tab.vm.timelapsesSummary : ""
                share: tab.vm ? tab.vm.timelapsesShare : -1
                limitIndex: tab.vm ? tab.vm.timelapsesLimitIndex : 0
                options: tab.vm ? tab.vm.limitOptionLabels : []
                showsDivider: false
                onOpenRequested: tab.vm.openTimelapseFolder()
                onLimitChosen: index => tab.vm.handleLimitSelection(1, index)
            }
            Item { width: 1; height: 18 }
            Text {
                objectName: "storageFooter"
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                text: tab.vm ? tab.vm.storageFooterText : ""
                color: tab.style.meta
                font.family: "Figtree"
                font.pixelSize: 12
            }
        }
    }

    // The question before a lowered cap deletes the oldest files.
    SettingsConfirmationDialog {
        objectName: "limitConfirmation"
        visible: tab.vm ? tab.vm.showLimitConfirmation : false
        title: tab.vm ? tab.vm.confirmationTitle : ""
        message: tab.vm ? tab.vm.confirmationMessage : ""
        cancellable: tab.vm ? tab.vm.confirmationHasPendingLimit : false
        confirmTitle: cancellable ? qsTr("Confirm") : qsTr("OK")
        // Only the question before a lowered cap deletes; the notice does not.
        destructive: cancellable
        onRejected: if (tab.vm) tab.vm.cancelLimitConfirmation()
        onConfirmed: tab.vm.confirmPendingLimit()
        onCancelled: tab.vm.cancelLimitConfirmation()
    }
}
