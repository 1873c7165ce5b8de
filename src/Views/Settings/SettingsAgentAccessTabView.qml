import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// The MCP / CLI tab: which agent clients run Ombrix's companion tool as an
// MCP server, the switch that lets them edit the journal, and the terminal
// command. Everything comes from an AgentAccessViewModel.
Column {
    id: tab
    objectName: "agentAccessTab"
    property QtObject viewModel: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var vm: viewModel
    spacing: 44

    Component.onCompleted: if (vm) vm.refresh()

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Connect to AI tools")
        subtitle: qsTr("Let Codex, Claude, Cursor, and other AI tools read your Ombrix timeline. Connections are saved to each tool's user configuration, so Ombrix is available across projects on this computer. Nothing leaves your computer except what you send in your own conversations.")
        Column {
            width: parent.width
            Repeater {
                model: tab.vm ? tab.vm.clients : []
                delegate: SettingsRow {
                    id: clientRow
                    required property var modelData
                    objectName: "clientRow_" + modelData.id
                    width: parent.width
                    dark: tab.dark
                    label: modelData.name
                    subtitle: modelData.subtitle
                    showsDivider: true
                    Row {
                        spacing: 10
                        // A state's words: "Not found", "Checking…", "Finish in Cursor" …
                        Row {
                            spacing: 5
                            anchors.verticalCenter: parent.verticalCenter
                            visible: clientRow.modelData.statusText !== ""
                            Rectangle {
                                visible: clientRow.modelData.state === "connected"
                                width: 7; height: 7; radius: 3.5
                                anchors.verticalCenter: parent.verticalCenter
                                color: tab.style.statusGood
                            }
                            C.BusyIndicator {
                                visible: clientRow.modelData.busy
                                running: visible
                                width: 14; height: 14
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: clientRow.modelData.statusText
                                textFormat: Text.PlainText
                                font.family: "Figtree"
                                font.pixelSize: 12
                                color: clientRow.modelData.state === "notInstalled" || clientRow.modelData.state === "checking"
                                       ? tab.style.meta : tab.style.secondary
                            }
                        }
                        SettingsSecondaryButton {
                            objectName: "connect_" + clientRow.modelData.id
                            visible: clientRow.modelData.canConnect
                            dark: tab.dark
                            anchors.verticalCenter: parent.verticalCenter
                            title: clientRow.modelData.connectTitle
                            Accessible.name: title + " " + clientRow.modelData.name
                            onTriggered: tab.vm.connectClient(clientRow.modelData.id)
                        }
                        SettingsSecondaryButton {
                            objectName: "disconnect_" + clientRow.modelData.id
                            visible: clientRow.modelData.canDisconnect
                            dark: tab.dark
                            anchors.verticalCenter: parent.verticalCenter
                            title: qsTr("Disconnect")
                            Accessible.name: title + " " + clientRow.modelData.name
                            onTriggered: tab.vm.disconnectClient(clientRow.modelData.id)
                        }
                    }
                }
            }
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: qsTr("Other apps")
                subtitle: qsTr("Paste this into any MCP client's configuration.")
                SettingsSecondaryButton {
                    objectName: "copyConfig"
                    dark: tab.dark
                    readonly property bool copied: tab.vm ? tab.vm.copiedSnippet : false
                    title: copied ? qsTr("Copied") : qsTr("Copy config")
                    systemImage: copied ? "checkmark" : "doc.on.doc"
                    onTriggered: tab.vm.copySnippet()
                }
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Allow edits")
        subtitle: qsTr("Off means AI tools can read your timeline but never change it. On lets them rename activities, manage categories, and set day goals, and every edit is logged.")
        Column {
            width: parent.width
            spacing: 8
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: tab.vm ? tab.vm.editsLabel : ""
                subtitle: tab.vm ? tab.vm.editsSubtitle : ""
                SettingsToggle {
                    objectName: "toggle_agentEdits"
                    dark: tab.dark
                    accessibleName: qsTr("Allow edits")
                    isOn: tab.vm ? tab.vm.editsEnabled : false
                    onToggled: on => { if (tab.vm) tab.vm.editsEnabled = on }
                }
            }
            Text {
                objectName: "editsError"
                visible: text !== ""
                width: parent.width
                text: tab.vm ? tab.vm.editsError : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Figtree"
                font.pixelSize: 12
                color: tab.style.statusBad
            }
        }
    }

    SettingsSection {
        width: tab.width
        dark: tab.dark
        title: qsTr("Terminal command")
        subtitle: qsTr("Adds an `ombrix-agent` command to ~/.local/bin so you can see your timeline from any terminal. It links to the tool that comes with Ombrix, so it always stays in sync with the app. Nothing is downloaded and your shell configuration isn't touched.")
        Column {
            width: parent.width
            spacing: 12
            SettingsRow {
                width: parent.width
                dark: tab.dark
                label: tab.vm ? tab.vm.terminalLabel : ""
                subtitle: tab.vm ? tab.vm.terminalSubtitle : ""
                SettingsSecondaryButton {
                    objectName: "toggleTerminalCommand"
                    dark: tab.dark
                    title: tab.vm ? tab.vm.terminalButtonTitle : ""
                    onTriggered: tab.vm.toggleTerminalCommand()
                }
            }
            Text {
                objectName: "terminalError"
                visible: text !== ""
                width: parent.width
                text: tab.vm ? tab.vm.terminalError : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "Figtree"
                font.pixelSize: 12
                color: tab.style.statusBad
            }
            // The command on one line, scrolled sideways, with its copy button over the end.
            Item {
                id: commandBlock
                width: parent.width
                height: commandText.implicitHeight + 26
                readonly property bool copied: tab.vm ? tab.vm.copiedTerminalCommand : false
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: tab.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.48)
                    border.width: 1
                    border.color: tab.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.09)
                }
                // It stops short of the copy button, so the end of a long
                // command scrolls into view beside it, never under it.
                Flickable {
                    anchors.fill: parent
                    anchors.rightMargin: copyButton.width + 12
                    clip: true
                    contentWidth: commandText.implicitWidth + 28
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    TextEdit {
                        id: commandText
                        objectName: "terminalCommandText"
                        x: 14
                        y: 13
                        readOnly: true
                        selectByMouse: true
                        text: tab.vm ? tab.vm.manualTerminalCommand : ""
                        textFormat: TextEdit.PlainText
                        font.family: "monospace"
                        font.pixelSize: 12
                        color: tab.style.ink
                        opacity: 0.82
                        Accessible.name: qsTr("Terminal command")
                    }
                }
                C.AbstractButton {
                    id: copyButton
                    objectName: "copyTerminalCommand"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: copyLabel.implicitWidth + 20
                    height: copyLabel.implicitHeight + 14
                    Accessible.role: Accessible.Button
                    Accessible.name: commandBlock.copied ? qsTr("Terminal command copied") : qsTr("Copy terminal command")
                    onClicked: tab.vm.copyTerminalCommand()
                    PointingHandCursor {}
                    background: Rectangle {
                        radius: 6
                        color: tab.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(1, 1, 1, 0.92)
                        border.width: 1
                        border.color: tab.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.11)
                    }
                    contentItem: Item {
                      Row {
                        id: copyLabel
                        anchors.centerIn: parent
                        spacing: 5
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: commandBlock.copied ? "checkmark" : "doc.on.doc"
                            size: 11
                            color: commandBlock.copied ? tab.style.statusGood : tab.style.ink
                            opacity: commandBlock.copied ? 1 : 0.72
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: commandBlock.copied ? qsTr("Copied") : qsTr("Copy")
                            textFormat: Text.PlainText
                            font.family: "Figtree"
                            font.pixelSize: 12
                            font.weight: Font.Medium
                            color: commandBlock.copied ? tab.style.statusGood : tab.style.ink
                            opacity: commandBlock.copied ? 1 : 0.72
                        }
                      }
                    }
                }
            }
        }
    }
}
