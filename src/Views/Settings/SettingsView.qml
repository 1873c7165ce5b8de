import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Account

// The settings panel: the sidebar (title, one button per tab, the version
// and the release-notes link) beside the selected tab's content, over a
// SettingsPanelModel made for this panel by the application's factory
// ("settingsPanels"); and the two sheets the providers model asks for.
Item {
    id: root
    objectName: "settingsView"
    // The factory that makes this panel's model; or a model handed in directly.
    property QtObject factory: typeof settingsPanels !== "undefined" ? settingsPanels : null
    property QtObject panel: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property string selectedTab: panel ? panel.selectedTab : "account"

    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Settings")

    Component.onCompleted: {
        if (!panel && factory)
            panel = factory.createPanel(root)
        if (panel)
            panel.appeared()
    }

    Row {
        anchors.fill: parent
        anchors.rightMargin: 40
        spacing: 32

        // The sidebar column.
        Item {
            id: sidebar
            width: 160
            height: parent.height

            Column {
                x: 4
                width: parent.width - 8
                Text {
                    leftPadding: 10
                    bottomPadding: 18
                    text: qsTr("Settings")
                    font.family: "Instrument Serif"
                    font.pixelSize: 22
                    color: root.style.text
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item {
                    width: parent.width
                    height: buttons.height
                    // The selection slides from the old button to the new one.
                    Rectangle {
                        id: highlight
                        objectName: "sidebarSelection"
                        readonly property Item target: buttonRepeater.count > 0 ? buttonRepeater.itemAt(root.indexOfTab(root.selectedTab)) : null
                        x: 0
                        y: target ? target.y : 0
                        width: parent.width
                        height: target ? target.height : 0
                        radius: 7
                        color: root.style.subtleFill
                        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                    }
                    Column {
                        id: buttons
                        width: parent.width
                        spacing: 2
                        Repeater {
                            id: buttonRepeater
                            model: root.panel ? root.panel.tabs : []
                            delegate: SettingsSidebarButton {
                                required property var modelData
                                objectName: "settingsTab_" + modelData.key
                                width: buttons.width
                                title: modelData.title
                                selected: root.selectedTab === modelData.key
                                dark: root.dark
                                onTriggered: root.panel.selectTab(modelData.key)
                            }
                        }
                    }
                }
            }

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                spacing: 8
                Text {
                    objectName: "settingsVersion"
                    textFormat: Text.PlainText
                    text: root.panel ? root.panel.versionText : ""
                    font.family: "Figtree"
                    font.pixelSize: 11
                    color: root.style.meta
                }
                C.AbstractButton {
                    id: releaseNotes
                    objectName: "releaseNotesButton"
                    padding: 0
                    Accessible.role: Accessible.Link
                    Accessible.name: qsTr("Release notes")
                    Accessible.onPressAction: releaseNotes.clicked()
                    onClicked: if (root.panel) root.panel.showReleaseNotes()
                    contentItem: Row {
                        spacing: 4
                        Text {
                            text: qsTr("Release notes")
                            font.family: "Figtree"
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: root.style.ink
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        SymbolImage {
                            name: "arrow.up.right"
                            size: 9
                            color: root.style.ink
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    background: null
                    PointingHandCursor {}
                }
            }
        }

        // The content column: every tab but Privacy scrolls here, at most 600
        // points wide; Privacy scrolls its own grid, at most 760 wide.
        Item {
            id: contentColumn
            objectName: "settingsContent"
            width: Math.max(0, Math.min(root.panel ? root.panel.contentMaxWidth : 600, parent.width - sidebar.width - parent.spacing))
            height: parent.height

            C.ScrollView {
                id: scroller
                objectName: "settingsScroll"
                anchors.fill: parent
                visible: root.panel ? root.panel.scrollsContent : true
                contentWidth: contentColumn.width
                C.ScrollBar.vertical.policy: C.ScrollBar.AlwaysOff
                C.ScrollBar.horizontal.policy: C.ScrollBar.AlwaysOff
                Item {
                    width: contentColumn.width
                    implicitHeight: scrolledTab.item ? scrolledTab.item.implicitHeight + 48 : 0
                    Loader {
                        id: scrolledTab
                        y: 24
                        // The column's width, known before the scroll view
                        // has laid itself out.
                        width: contentColumn.width - 16
                        active: root.panel ? root.panel.scrollsContent : true
                        sourceComponent: root.tabComponent(root.selectedTab)
                        onLoaded: root.fadeIn(item)
                    }
                }
            }
            Loader {
                id: unscrolledTab
                y: 24
                width: parent.width - 16
                height: parent.height - 48
                active: root.panel ? !root.panel.scrollsContent : false
                sourceComponent: active ? root.tabComponent(root.selectedTab) : null
                onLoaded: root.fadeIn(item)
            }
        }
    }

    // The sidebar's button of the Providers tab: where the keyboard goes
    // when the page is opened on that tab.
    readonly property Item providersTabButton: buttonRepeater.count > 0 ? buttonRepeater.itemAt(indexOfTab("providers")) : null

    function indexOfTab(key) {
        const tabs = panel ? panel.tabs : []
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].key === key)
                return i
        return 0
    }

    // A new tab's content fades in as the old one goes.
    function fadeIn(item) {
        item.opacity = 0
        fade.target = item
        fade.restart()
    }
    NumberAnimation { id: fade; property: "opacity"; from: 0; to: 1; duration: 180; easing.type: Easing.OutQuad }

    function tabComponent(key) {
        switch (key) {
        case "storage": return storageTab
        case "privacy": return privacyTab
        case "providers": return providersTab
        case "aiTools": return agentAccessTab
        case "data": return dataTab
        case "other": return otherTab
        default: return accountTab
        }
    }

    Component { id: accountTab; SettingsAccountSection { model: root.panel ? root.panel.accountModel : null; dark: root.dark } }
    Component { id: storageTab; SettingsStorageTabView { viewModel: root.panel ? root.panel.storageViewModel : null; dark: root.dark } }
    Component { id: privacyTab; SettingsRecordingPrivacyTabView { viewModel: root.panel ? root.panel.privacyViewModel : null; dark: root.dark } }
    Component { id: providersTab; SettingsProvidersTabView { viewModel: root.panel ? root.panel.providersViewModel : null } }
    Component { id: agentAccessTab; SettingsAgentAccessTabView { viewModel: root.panel ? root.panel.agentAccessViewModel : null; dark: root.dark } }
    Component { id: dataTab; SettingsDataTabView { viewModel: root.panel ? root.panel.otherViewModel : null; dark: root.dark } }
    Component {
        id: otherTab
        SettingsOtherTabView {
            viewModel: root.panel ? root.panel.otherViewModel : null
            launchAtLoginManager: root.panel ? root.panel.launchAtLoginManager : null
            dark: root.dark
        }
    }

    // The provider set-up wizard, while the providers model names a provider:
    // drawn light whatever the appearance, its stock controls included. It
    // takes the keyboard on its first control, Tab stays inside it, Escape
    // closes it, and the keyboard goes back to what opened it. It holds the
    // focus as a popup (`focus`): the focus an alert over it lets go of as it
    // closes comes back into it, not to the page behind for a moment (to the
    // control that opened it, which a screen reader would read), before
    // the alert gives it back to the control it left.
    C.Popup {
        id: wizardSheet
        objectName: "providerSetupSheet"
        readonly property string provider: root.panel ? root.panel.setupModalProvider : ""
        readonly property var light: Theme.palette(false)
        modal: true
        focus: true
        padding: 0
        closePolicy: C.Popup.CloseOnEscape
        anchors.centerIn: C.Overlay.overlay
        width: Math.min(900, root.Window.width)
        height: Math.min(650, root.Window.height)
        visible: provider !== ""
        onClosed: if (root.panel && root.panel.setupModalProvider !== "") root.panel.cancelProviderSetup()
        palette {
            window: light.panelSolid
            windowText: light.textPrimary
            base: light.panelSolid
            alternateBase: light.panelSolid
            text: light.textPrimary
            button: light.panelSolid
            buttonText: light.textPrimary
            placeholderText: light.textSecondary
            toolTipBase: light.panelSolid
            toolTipText: light.textPrimary
            mid: light.textSecondary
        }
        background: Rectangle { color: wizardSheet.light.panelSolid }
        contentItem: Loader {
            id: wizard
            Accessible.role: Accessible.Dialog
            Accessible.name: item ? item.setupState.headerTitle : ""
            source: wizardSheet.provider !== "" ? Qt.resolvedUrl("../ProviderSetup/LLMProviderSetupView.qml") : ""
            onLoaded: {
                item.providerType = wizardSheet.provider
                item.completeHandler = function(providerId) { return root.panel.completeProviderSetup(providerId) }
                item.backRequested.connect(function() { root.panel.cancelProviderSetup() })
                item.completed.connect(function(providerId, savedNotice) { setupSaved.tellOnceFocusSettles(savedNotice) })
            }
        }
    }

    // A set-up that saved says so once its sheet has gone and the keyboard
    // is back on what opened it.
    ScreenReaderNotice {
        id: setupSaved
        objectName: "setupSavedNotice"
    }

    FocusHandOff {
        active: wizardSheet.visible
        scope: wizard.item
        modal: true
    }

    // The local-model upgrade sheet, while the providers model shows it. It
    // takes the keyboard on its first control, read with the sheet's title;
    // Tab stays inside it, Escape closes it, and the keyboard goes back to
    // what opened it.
    C.Popup {
        id: upgradeSheet
        objectName: "localModelUpgradeSheet"
        readonly property bool shown: root.panel ? root.panel.isShowingLocalModelUpgradeSheet : false
        modal: true
        padding: 0
        closePolicy: C.Popup.CloseOnEscape
        anchors.centerIn: C.Overlay.overlay
        width: Math.min(720, root.Window.width)
        height: Math.min(560, root.Window.height)
        visible: shown
        onClosed: if (root.panel && root.panel.isShowingLocalModelUpgradeSheet) root.panel.closeUpgradeSheet()
        contentItem: Loader {
            id: upgrade
            Accessible.role: Accessible.Dialog
            Accessible.name: item ? item.sheetModel.title : ""
            source: upgradeSheet.shown ? Qt.resolvedUrl("LocalModelUpgradeSheet.qml") : ""
            onLoaded: {
                const values = root.panel.upgradeSheetValues()
                item.initialEngine = values.localEngine
                item.initialBaseURL = values.localBaseURL
                item.initialModelId = values.localModelId
                item.initialAPIKey = values.localAPIKey
                item.cancelRequested.connect(function() { root.panel.closeUpgradeSheet() })
                item.upgradeSucceeded.connect(function(engine, baseURL, modelId, apiKey) {
                    root.panel.upgradeSucceeded(engine, baseURL, modelId, apiKey)
                })
            }
        }
    }

    FocusHandOff {
        active: upgradeSheet.visible
        scope: upgrade.item
        modal: true
    }
}
