import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// The Other tab: application preferences and the model output language,
// over an OtherSettingsViewModel and the launch-at-login manager.
Column {
    id: tab
    objectName: "otherTab"
    property QtObject viewModel: null
    property QtObject launchAtLoginManager: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var vm: viewModel
    spacing: 44

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("App preferences")
        subtitle: qsTr("General toggles and telemetry settings.")
        Column {
            width: parent.width
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("App language")
                subtitle: qsTr("The language of Ombrix's own texts.")
                showsDivider: true
                SettingsMenuButton {
                    objectName: "appLanguageMenu"
                    dark: tab.dark
                    width: 210
                    accessibleName: qsTr("App language")
                    options: tab.vm ? tab.vm.appLanguageTitles : []
                    title: tab.vm ? tab.vm.appLanguageTitles[tab.vm.appLanguageIndex] : ""
                    onSelected: index => tab.vm.selectAppLanguage(index)
                }
            }
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Light/Dark mode")
                subtitle: qsTr("Follow the system setting or pick light or dark.")
                showsDivider: true
                Row {
                    objectName: "appearancePicker"
                    spacing: 2
                    Repeater {
                        model: tab.vm ? tab.vm.appearanceTitles : []
                        delegate: SettingsSegment {
                            required property string modelData
                            required property int index
                            dark: tab.dark
                            width: 70
                            title: modelData
                            selected: tab.vm.appearanceIndex === index
                            onTriggered: tab.vm.selectAppearance(index)
                        }
                    }
                }
            }
            Repeater {
                model: [
                    { key: "launchAtLogin", label: qsTr("Launch Ombrix at login"),
                      subtitle: qsTr("Keeps Ombrix in the tray right after you sign in so capture can resume instantly.") },
                    { key: "analyticsEnabled", label: qsTr("Share crash reports and anonymous usage data"),
                      subtitle: tab.vm ? tab.vm.analyticsSubtitle : "" },
                    { key: "showTimelineAppIcons", label: qsTr("Show app/website icons in timeline"),
                      subtitle: qsTr("When off, timeline cards won't show app or website icons.") },
                    { key: "showDailyGoalPopups", label: qsTr("Show daily goal popups"),
                      subtitle: qsTr("When off, Ombrix won't automatically open goal setup or yesterday's review after 4am.") },
                    { key: "saveAllTimelapsesToDisk", label: qsTr("Save all timelapses to disk"),
                      subtitle: qsTr("New and reprocessed timeline cards will pre-generate timelapse videos and store them on disk instead of building them on demand. Uses more storage and background processing.") }
                ]
                delegate: SettingsRow {
                    required property var modelData
                    required property int index
                    width: parent.width
                    dark: tab.dark
                    label: modelData.label
                    subtitle: modelData.subtitle
                    showsDivider: index < 4
                    SettingsToggle {
                        objectName: "toggle_" + modelData.key
                        dark: tab.dark
                        accessibleName: modelData.label
                        isOn: modelData.key === "launchAtLogin"
                              ? (tab.launchAtLoginManager ? tab.launchAtLoginManager.isEnabled : false)
                              : (tab.vm ? tab.vm[modelData.key] : false)
                        onToggled: on => {
                            if (modelData.key === "launchAtLogin") {
                                if (tab.launchAtLoginManager) tab.launchAtLoginManager.setEnabled(on)
                            } else if (tab.vm) {
                                tab.vm[modelData.key] = on
                            }
                        }
                    }
                }
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Output language override")
        subtitle: qsTr("AI output follows the app language by default. Enter a language to override it, or reset to follow the app language. Existing summaries stay unchanged.")
        Row {
            spacing: 10
            C.TextField {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: languageField
                objectName: "outputLanguageField"
                width: 220
                placeholderText: qsTr("App language")
                text: tab.vm ? tab.vm.outputLanguageOverride : ""
                inputMethodHints: Qt.ImhNoPredictiveText
                font.family: "Figtree"
                font.pixelSize: 13
                Accessible.name: qsTr("Output language override")
                onTextEdited: if (tab.vm) tab.vm.outputLanguageOverride = text
            }
            SettingsSecondaryButton {
                objectName: "saveOutputLanguage"
                dark: tab.dark
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool saved: tab.vm ? tab.vm.isOutputLanguageOverrideSaved : true
                title: saved ? qsTr("Saved") : qsTr("Save")
                systemImage: saved ? "checkmark" : ""
                isDisabled: saved
                onTriggered: { tab.vm.saveOutputLanguageOverride(); languageField.focus = false }
            }
            SettingsSecondaryButton {
                objectName: "resetOutputLanguage"
                dark: tab.dark
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Reset")
                onTriggered: { tab.vm.resetOutputLanguageOverride(); languageField.focus = false }
            }
        }
    }
}
