import QtQuick
import Ombrix.Components

// The Export tab: the Markdown export of a range of logical days and the
// reprocessing of one day, over the OtherSettingsViewModel. The tab keeps
// only which calendar is open ("", "start" or "end"; and the day's).
Column {
    id: tab
    objectName: "exportTab"
    property QtObject viewModel: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var vm: viewModel
    property string activeExportDatePicker: ""
    property bool isReprocessDatePickerExpanded: false
    spacing: 44

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Export your data")
        subtitle: qsTr("Move your timeline into tools you already use.")
        Column {
            width: parent.width
            spacing: 14
            Row {
                spacing: 10
                SettingsDatePill {
                    objectName: "exportFrom"
                    dark: tab.dark
                    caption: qsTr("From")
                    text: tab.vm ? tab.vm.pillText(tab.vm.exportStartDay) : ""
                    isExpanded: tab.activeExportDatePicker === "start"
                    accessibleName: qsTr("Export start date")
                    onTapped: {
                        tab.activeExportDatePicker = tab.activeExportDatePicker === "start" ? "" : "start"
                        tab.isReprocessDatePickerExpanded = false
                    }
                }
                SymbolImage {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    name: "arrow.right"
                    size: 12
                    color: tab.style.meta
                }
                SettingsDatePill {
                    objectName: "exportTo"
                    dark: tab.dark
                    caption: qsTr("To")
                    text: tab.vm ? tab.vm.pillText(tab.vm.exportEndDay) : ""
                    isExpanded: tab.activeExportDatePicker === "end"
                    accessibleName: qsTr("Export end date")
                    onTapped: {
                        tab.activeExportDatePicker = tab.activeExportDatePicker === "end" ? "" : "end"
                        tab.isReprocessDatePickerExpanded = false
                    }
                }
            }
            Loader {
                active: tab.activeExportDatePicker !== ""
                visible: active
                sourceComponent: OmbrixCalendarGrid {
                    objectName: "exportCalendar"
                    dark: tab.dark
                    selectedDay: tab.activeExportDatePicker === "start" ? tab.vm.exportStartDay : tab.vm.exportEndDay
                    onDateSelected: day => {
                        if (tab.activeExportDatePicker === "start")
                            tab.vm.exportStartDay = day
                        else
                            tab.vm.exportEndDay = day
                        tab.activeExportDatePicker = ""
                    }
                }
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: qsTr("Use Markdown exports to archive in Notion, share with teammates, or paste into ChatGPT / Claude / Gemini for deeper analysis.")
                color: tab.style.secondary
                font.family: "Figtree"
                font.pixelSize: 12
            }
            Row {
                spacing: 12
                SettingsPrimaryButton {
                    objectName: "exportButton"
                    dark: tab.dark
                    readonly property bool busy: tab.vm ? tab.vm.isExportingTimelineRange : false
                    title: busy ? qsTr("Exporting…") : qsTr("Export as Markdown")
                    systemImage: busy ? "" : "square.and.arrow.down"
                    isLoading: busy
                    isDisabled: tab.vm ? !tab.vm.isExportRangeValid : false
                    onTriggered: tab.vm.exportTimelineRange()
                }
                Text {
                    objectName: "rangeHint"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tab.vm ? !tab.vm.isExportRangeValid : false
                    text: qsTr("Start must be on or before end.")
                    color: tab.style.destructive
                    font.family: "Figtree"
                    font.pixelSize: 12
                }
            }
            Text {
                objectName: "exportStatus"
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                visible: text.length > 0
                text: tab.vm ? tab.vm.exportStatusMessage : ""
                color: tab.style.statusGood
                font.family: "Figtree"
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "exportError"
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                visible: text.length > 0
                text: tab.vm ? tab.vm.exportErrorMessage : ""
                color: tab.style.destructive
                font.family: "Figtree"
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Reprocess day")
        subtitle: qsTr("Re-run analysis for every batch on one timeline day.")
        Column {
            width: parent.width
            spacing: 14
            SettingsDatePill {
                objectName: "reprocessDayPill"
                dark: tab.dark
                caption: qsTr("Day")
                text: tab.vm ? tab.vm.pillText(tab.vm.reprocessDay) : ""
                isExpanded: tab.isReprocessDatePickerExpanded
                disabled: tab.vm ? tab.vm.isReprocessingDay : false
                // Named for the date it picks, as the export range's pills
                // are: "Reprocess day" is the action's button below.
                accessibleName: qsTr("Date to reprocess")
                onTapped: {
                    tab.activeExportDatePicker = ""
                    tab.isReprocessDatePickerExpanded = !tab.isReprocessDatePickerExpanded
                }
            }
            Loader {
                active: tab.isReprocessDatePickerExpanded
                visible: active
                enabled: tab.vm ? !tab.vm.isReprocessingDay : true
                opacity: enabled ? 1 : 0.7
                sourceComponent: OmbrixCalendarGrid {
                    objectName: "reprocessCalendar"
                    dark: tab.dark
                    selectedDay: tab.vm.reprocessDay
                    onDateSelected: day => {
                        tab.vm.reprocessDay = day
                        tab.isReprocessDatePickerExpanded = false
                    }
                }
            }
            Text {
                objectName: "reprocessDayText"
                textFormat: Text.PlainText
                text: tab.vm ? tab.vm.reprocessDayText : ""
                color: tab.style.meta
                font.family: "Figtree"
                font.pixelSize: 12
            }
            Column {
                width: parent.width
                spacing: 4
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: qsTr("Clears existing cards and observations for that day, then runs analysis again from the original recordings.")
                    color: tab.style.secondary
                    font.family: "Figtree"
                    font.pixelSize: 12
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: qsTr("Heads up: this can consume a large number of API calls.")
                    color: tab.style.text
                    font.family: "Figtree"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            Row {
                spacing: 12
                SettingsPrimaryButton {
                    objectName: "reprocessButton"
                    dark: tab.dark
                    readonly property bool busy: tab.vm ? tab.vm.isReprocessingDay : false
                    title: busy ? qsTr("Reprocessing…") : qsTr("Reprocess day")
                    systemImage: busy ? "" : "arrow.clockwise"
                    isLoading: busy
                    onTriggered: tab.vm.showReprocessDayConfirm = true
                }
                Text {
                    objectName: "reprocessStatus"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: tab.vm ? tab.vm.reprocessStatusMessage : ""
                    color: tab.style.secondary
                    font.family: "Figtree"
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                objectName: "reprocessError"
                textFormat: Text.PlainText
                width: parent.width
                wrapMode: Text.WordWrap
                visible: text.length > 0
                text: tab.vm ? tab.vm.reprocessErrorMessage : ""
                color: tab.style.destructive
                font.family: "Figtree"
                font.pixelSize: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    SettingsConfirmationDialog {
        objectName: "reprocessConfirmation"
        visible: tab.vm ? tab.vm.showReprocessDayConfirm : false
        title: qsTr("Reprocess day?")
        message: qsTr("This will delete existing timeline cards for %1 and re-run analysis. It can consume many API calls.")
                 .arg(tab.vm ? tab.vm.reprocessDayText : "")
        confirmTitle: qsTr("Reprocess")
        destructive: true
        onClosed: if (tab.vm) tab.vm.showReprocessDayConfirm = false
        onConfirmed: { tab.vm.showReprocessDayConfirm = false; tab.vm.reprocessSelectedDay() }
        onCancelled: tab.vm.showReprocessDayConfirm = false
    }
}
