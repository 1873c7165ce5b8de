import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// The tool detection step: whether each command-line agent is installed, a
// way to check again, each tool's install page, and the choice of tool.
Column {
    id: view
    property string codexStatus: "unknown"   // "installed", "failed", "unknown", "checking", "not_found"
    property string claudeStatus: "unknown"
    property string codexStatusLabel
    property string claudeStatusLabel
    property bool codexAvailable: false
    property bool claudeAvailable: false
    property bool isChecking: false
    property string selectedTool
    property color accentColor: "#FF9F6F"
    signal retry()
    signal install(string tool)
    signal selectTool(string tool)
    spacing: 24

    component ToolCard: Rectangle {
        id: card
        property string tool
        property string name
        property string status
        property string statusLabel
        readonly property bool showsInstall: status === "failed" || status === "not_found"
        width: (view.width - 18) / 2
        height: cardColumn.implicitHeight + 28
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.9)
        border.width: 1
        border.color: "#EDE5E1"
        Column {
            id: cardColumn
            x: 14; y: 14
            width: parent.width - 28
            spacing: 10
            Row {
                spacing: 12
                Rectangle {
                    width: 32; height: 32; radius: 8
                    color: Qt.rgba(0, 0, 0, 0.05)
                    Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: card.name.charAt(0); font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold; color: "#333333" }
                }
                Text {
                    textFormat: Text.PlainText
                    text: card.name
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
                    color: "black"
                }
                Item { width: 53; height: 1 }
                Rectangle {
                    id: badge
                    readonly property bool busy: card.status === "unknown" || card.status === "checking"
                    readonly property color tint: card.status === "installed" ? "#21A638"
                        : card.status === "failed" ? Qt.rgba(0.91, 0.34, 0.16, 1)
                        : card.status === "not_found" ? "#E91515" : "#634342"
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeRow.implicitWidth + (card.status === "failed" || card.status === "not_found" ? 20 : 16)
                    height: badgeRow.implicitHeight + (card.status === "failed" || card.status === "not_found" ? 10 : 8)
                    radius: height / 2
                    color: card.status === "installed" ? "#DEF3E0"
                        : card.status === "failed" ? Qt.rgba(0.91, 0.34, 0.16, 0.18)
                        : card.status === "not_found" ? "#FFD1D1" : Qt.rgba(0.388, 0.263, 0.259, 0.08)
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 5
                        C.BusyIndicator { visible: badge.busy; running: visible; width: 12; height: 12; padding: 0 }
                        Text {
                            textFormat: Text.PlainText
                            text: card.statusLabel
                            font.family: "Figtree"; font.weight: Font.DemiBold
                            font.pixelSize: card.status === "failed" || card.status === "not_found" ? 11 : 12
                            color: badge.tint
                            Accessible.role: Accessible.StaticText
                            Accessible.name: card.name + ": " + card.statusLabel
                        }
                    }
                }
            }
            SurfaceButton {
                id: installButton
                visible: card.showsInstall
                text: card.tool === "codex" ? qsTr("Install") : qsTr("Setup guide")
                fillColor: Qt.rgba(1, 1, 1, 0.85)
                foregroundColor: "#FF9F6F"
                borderColor: Qt.rgba(1, 0.624, 0.435, 0.35)
                cornerRadius: 6
                horizontalPadding: 12
                verticalPadding: 6
                showOverlayStroke: true
                onActivated: view.install(card.tool)
                SymbolImage { name: "arrow.down.circle.fill"; size: 11; color: installButton.labelColor; anchors.verticalCenter: parent.verticalCenter }
                Text { textFormat: Text.PlainText; text: installButton.text; color: installButton.labelColor; font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    component Choice: C.AbstractButton {
        id: choice
        property string tool
        property string name
        property bool available
        readonly property bool chosen: view.selectedTool === tool
        width: (choiceRow.width - 12) / 2
        height: 64
        text: name
        // Checked while chosen, as PressScaleButton says.
        Accessible.role: Accessible.RadioButton
        Accessible.name: name
        checked: chosen
        Accessible.onPressAction: view.selectTool(tool)
        onClicked: view.selectTool(tool)
        background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.8); border.width: 1; border.color: "#EDE5E1" }
        contentItem: Row {
            leftPadding: 14
            spacing: 12
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: choice.chosen ? "largecircle.fill.circle" : "circle"
                color: choice.chosen ? view.accentColor : "#D0C8C2"
                size: 22
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text { textFormat: Text.PlainText; text: choice.name; font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold; color: "black" }
                Text {
                    textFormat: Text.PlainText
                    text: choice.available ? qsTr("Ready to use") : qsTr("Install to enable")
                    font.family: "Figtree"; font.pixelSize: 12; color: "#727272"
                }
            }
        }
        PointingHandCursor {}
    }

    Text {
        width: view.width
        wrapMode: Text.WordWrap
        textFormat: Text.MarkdownText
        text: qsTr("Ombrix can talk to ChatGPT (via the Codex CLI) or Claude Code. You only need one installed and signed in on this computer. After installing, run `codex auth` or `claude login` in a terminal to connect it to your account.")
        font.family: "Figtree"; font.pixelSize: 16
        color: "#333333"
    }
    Row {
        spacing: 18
        width: view.width
        ToolCard { tool: "codex"; name: "ChatGPT"; status: view.codexStatus; statusLabel: view.codexStatusLabel }
        ToolCard { tool: "claude"; name: "Claude"; status: view.claudeStatus; statusLabel: view.claudeStatusLabel }
    }
    Column {
        spacing: 8
        width: view.width
        Rectangle {
            width: Math.min(516, view.width)
            height: choiceColumn.implicitHeight + 32
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.6)
            border.width: 1
            border.color: "#EDE5E1"
            Column {
                id: choiceColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 14
                Text {
                    text: qsTr("Choose which provider Ombrix should use")
                    font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                    color: "#333333"
                }
                Row {
                    id: choiceRow
                    width: parent.width
                    spacing: 12
                    Choice { tool: "codex"; name: "ChatGPT"; available: view.codexAvailable }
                    Choice { tool: "claude"; name: "Claude"; available: view.claudeAvailable }
                }
            }
        }
        SurfaceButton {
            id: checkButton
            text: view.isChecking ? qsTr("Checking…") : qsTr("Check")
            enabled: !view.isChecking
            fillColor: "#FDCEA4"
            foregroundColor: "#926244"
            borderColor: "#F1CEBC"
            innerGlowColor: "#FFECE6"
            cornerRadius: 200
            horizontalPadding: 24
            verticalPadding: 8
            fixedHeight: 41
            onActivated: if (!view.isChecking) view.retry()
            Item {
                width: 16; height: 16
                anchors.verticalCenter: parent.verticalCenter
                C.BusyIndicator { anchors.centerIn: parent; visible: view.isChecking; running: visible; scale: 0.6 }
                SymbolImage { anchors.centerIn: parent; visible: !view.isChecking; name: "arrow.clockwise"; size: 13; color: checkButton.labelColor }
            }
            Text {
                textFormat: Text.PlainText
                text: checkButton.text
                color: checkButton.labelColor
                font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Text {
        width: view.width
        wrapMode: Text.WordWrap
        text: qsTr("Tip: Once both are installed, you can choose which provider Ombrix uses from Settings → Providers.")
        font.family: "Figtree"; font.pixelSize: 16
        color: "#333333"
    }
}
