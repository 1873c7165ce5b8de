import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// The Privacy tab: the installed applications as a searchable grid of tiles
// (a click blocks or unblocks one; a tile can be dragged to the tray) and the
// tray of blocked applications, which also takes dropped desktop files or
// identifiers; over a RecordingPrivacySettingsViewModel. It scrolls its own grid.
Item {
    id: tab
    objectName: "privacyTab"
    property QtObject viewModel: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var vm: viewModel
    property bool isBlockedTrayTargeted: false
    implicitHeight: 560

    SettingsSection {
        id: section
        width: tab.width
        dark: tab.dark
        title: qsTr("Recording privacy")
        subtitle: qsTr("Choose apps Ombrix should hide from screenshots.")

        Column {
            id: body
            width: section.width
            spacing: 18

            // Search.
            Rectangle {
                width: parent.width
                height: searchRow.implicitHeight + 18
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.04)
                border.color: tab.style.divider
                border.width: 1
                Row {
                    id: searchRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 8
                    SymbolImage {
                        name: "magnifyingglass"
                        size: 13
                        color: tab.style.meta
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    TextInput {
                        FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                        id: search
                        objectName: "privacySearch"
                        width: parent.width - 21
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.vm ? tab.vm.searchText : ""
                        onTextEdited: if (tab.vm) tab.vm.searchText = text
                        color: tab.style.text
                        font.family: "Figtree"
                        font.pixelSize: 13
                        clip: true
                        Accessible.role: Accessible.EditableText
                        Accessible.name: qsTr("Search installed apps")
                        Text {
                            visible: search.text.length === 0
                            text: qsTr("Search installed apps")
                            color: tab.style.meta
                            font: search.font
                        }
                    }
                }
            }

            // Installed applications.
            Column {
                width: parent.width
                spacing: 12
                Item {
                    width: parent.width
                    height: installedTitle.implicitHeight
                    Text {
                        id: installedTitle
                        text: qsTr("Installed apps")
                        color: tab.style.text
                        font.family: "Figtree"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    SettingsMetadata {
                        objectName: "shownCount"
                        dark: tab.dark
                        anchors.right: parent.right
                        text: tab.vm ? tab.vm.shownCountText : ""
                    }
                }
                Item {
                    width: parent.width
                    height: Math.max(120, tab.height - 330)
                    C.BusyIndicator {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 20
                        width: 24
                        height: 24
                        visible: tab.vm ? tab.vm.bodyState === "loading" : false
                        running: visible
                    }
                    Text {
                        objectName: "noMatch"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 20
                        visible: tab.vm ? tab.vm.bodyState === "empty" : false
                        text: qsTr("No apps match your search.")
                        color: tab.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 13
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: tab.vm ? tab.vm.bodyState === "grid" : false
                        radius: 8
                        color: Qt.rgba(0, 0, 0, 0.025)
                        border.color: tab.style.divider
                        border.width: 1
                        GridView {
                            id: grid
                            objectName: "installedGrid"
                            anchors.fill: parent
                            anchors.margins: 8
                            clip: true
                            readonly property int columns: Math.max(1, Math.floor((width + 12) / (82 + 12)))
                            cellWidth: Math.min(96 + 12, width / columns)
                            cellHeight: 88 + 14
                            model: tab.vm ? tab.vm.filteredApplications : []
                            C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
                            delegate: Item {
                                required property var modelData
                                width: grid.cellWidth
                                height: grid.cellHeight
                                PrivacyAppTile {
                                    id: tile
                                    dark: tab.dark
                                    app: parent.modelData
                                    draggable: true
                                    onTriggered: tab.vm.toggleBlocked(app.bundleIdentifier)
                                }
                            }
                        }
                    }
                }
            }

            // Blocked applications.
            Column {
                width: parent.width
                spacing: 10
                Rectangle { width: parent.width; height: 1; color: tab.style.divider }
                Item {
                    width: parent.width
                    height: clearButton.implicitHeight
                    Row {
                        spacing: 10
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            text: qsTr("Blocked apps")
                            color: tab.style.text
                            font.family: "Figtree"
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        SettingsMetadata {
                            objectName: "blockedCount"
                            dark: tab.dark
                            text: tab.vm ? tab.vm.blockedCountText : ""
                        }
                    }
                    SettingsSecondaryButton {
                        id: clearButton
                        objectName: "clearBlocked"
                        dark: tab.dark
                        anchors.right: parent.right
                        title: qsTr("Clear")
                        isDisabled: tab.vm ? !tab.vm.hasBlockedApplications : true
                        onTriggered: tab.vm.clearBlockedApplications()
                    }
                }
                Text {
                    objectName: "sessionNotice"
                    width: parent.width
                    visible: text.length > 0
                    text: tab.vm ? tab.vm.sessionNotice : ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: tab.style.text
                    font.family: "Figtree"
                    font.pixelSize: 12
                }
                Rectangle {
                    id: tray
                    objectName: "blockedTray"
                    width: parent.width
                    height: 96 + 16
                    radius: 8
                    color: tab.isBlockedTrayTargeted ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(0, 0, 0, 0.035)
                    border.width: 1
                    border.color: tab.isBlockedTrayTargeted
                                  ? Qt.rgba(tab.style.ink.r, tab.style.ink.g, tab.style.ink.b, 0.35) : tab.style.divider
                    Accessible.role: Accessible.List
                    Accessible.name: qsTr("Blocked apps")
                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 8
                        contentWidth: trayRow.width
                        flickableDirection: Flickable.HorizontalFlick
                        clip: true
                        Row {
                            id: trayRow
                            height: 96
                            spacing: 12
                            Repeater {
                                model: tab.vm ? tab.vm.blockedApplications : []
                                delegate: PrivacyAppTile {
                                    required property var modelData
                                    objectName: "blockedTile_" + modelData.bundleIdentifier
                                    anchors.verticalCenter: parent.verticalCenter
                                    dark: tab.dark
                                    app: modelData
                                    onTriggered: tab.vm.removeBlockedApplication(app.bundleIdentifier)
                                }
                            }
                            Text {
                                visible: tab.vm ? !tab.vm.hasBlockedApplications : true
                                anchors.verticalCenter: parent.verticalCenter
                                leftPadding: 12
                                rightPadding: 12
                                text: qsTr("Drag apps here to hide them from recording")
                                color: tab.style.meta
                                font.family: "Figtree"
                                font.pixelSize: 13
                            }
                        }
                    }
                    DropArea {
                        anchors.fill: parent
                        keys: ["text/plain", "text/uri-list"]
                        onEntered: tab.isBlockedTrayTargeted = true
                        onExited: tab.isBlockedTrayTargeted = false
                        onDropped: drop => {
                            tab.isBlockedTrayTargeted = false
                            const texts = drop.hasText ? [drop.text] : []
                            const urls = drop.hasUrls ? drop.urls : []
                            if (tab.vm && tab.vm.handleApplicationDrop(texts, urls))
                                drop.acceptProposedAction()
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: if (vm) vm.handleOnAppear()
}
