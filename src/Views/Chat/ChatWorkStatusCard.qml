import QtQuick
import QtQuick.Controls
import Ombrix.Components

// What the answer in progress is doing: its stage with animated dots, the
// tool runs, and on demand the thinking text and each tool's command and
// output. Red, with the engine's message, when the turn failed.
Item {
    id: root
    property var chat: chatView
    readonly property var status: chat.workStatus
    readonly property bool isError: !!status.isError
    readonly property color accent: isError ? "#C62828" : Theme.accentText
    readonly property bool details: chat.showWorkDetails
    implicitHeight: card.height
    height: implicitHeight

    Rectangle {
        id: card
        width: root.width - 60
        height: column.height + 24
        radius: 16
        color: root.isError ? Qt.rgba(0.776, 0.157, 0.157, 0.12) : Theme.chatSoftAccentFill
        border.color: root.isError ? Qt.rgba(0.776, 0.157, 0.157, 0.35) : Theme.chatSoftAccentBorder
        border.width: 1

        Column {
            id: column
            x: 14; y: 12
            width: card.width - 28
            spacing: 10

            Row {
                spacing: 6
                Item {
                    width: 14; height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolImage { anchors.centerIn: parent; name: root.status.icon || ""; size: 12; color: root.accent }
                }
                Text {
                    id: title
                    objectName: "workStatusTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: (root.status.title || "") + (root.status.showsEllipsis ? dots.text : "")
                    font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
                    color: Theme.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.status.title || ""
                    Accessible.ignored: !visible
                }
            }
            QtObject {
                id: dots
                property string text: root.chat.ellipsisText()
            }
            Timer {
                interval: 450
                repeat: true
                running: root.visible && !!root.status.showsEllipsis
                onTriggered: dots.text = root.chat.ellipsisText()
            }

            Text {
                visible: root.isError && (root.status.errorMessage || "").length > 0
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: root.status.errorMessage || ""
                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
                color: "#C62828"
            }

            Column {
                visible: (root.status.tools || []).length > 0
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.status.tools || []
                    Column {
                        required property var modelData
                        width: parent.width
                        spacing: 4
                        Row {
                            spacing: 6
                            Item {
                                width: 14; height: 14
                                anchors.verticalCenter: parent.verticalCenter
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    visible: modelData.state === "running"
                                    running: visible
                                    width: 24; height: 24
                                    scale: 0.6
                                }
                                SymbolImage {
                                    anchors.centerIn: parent
                                    visible: modelData.state !== "running"
                                    name: modelData.state === "failed" ? "xmark.circle.fill" : "checkmark.circle.fill"
                                    size: 12
                                    color: modelData.state === "failed" ? "#C62828" : "#34C759"
                                }
                            }
                            Text {
                                width: column.width - 20
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: modelData.summary
                                font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
                                color: modelData.state === "failed" ? "#C62828" : Theme.textPrimary
                            }
                        }
                        TextEdit {
                            objectName: "workStatusCommand"
                            visible: root.details
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            text: root.chat.commandPreview(modelData.command, font, width)
                            font.family: "monospace"; font.pixelSize: 10
                            color: Theme.textSecondary
                        }
                        Rectangle {
                            visible: root.details && modelData.output.length > 0
                            width: parent.width
                            height: Math.min(output.implicitHeight, 6 * 14) + 12
                            radius: 6
                            color: Theme.chatCodeFill
                            clip: true
                            TextEdit {
                                id: output
                                x: 6; y: 6
                                width: parent.width - 12
                                readOnly: true
                                selectByMouse: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                text: modelData.output
                                font.family: "monospace"; font.pixelSize: 10
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }

            AbstractButton {
                id: detailsButton
                visible: !!root.status.hasDetails
                focusPolicy: Qt.StrongFocus
                text: root.details ? qsTr("Hide details") : qsTr("Show details")
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: root.chat.showWorkDetails = !root.chat.showWorkDetails
                contentItem: Row {
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: detailsButton.text
                        font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.DemiBold
                        color: Theme.textSecondary
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.details ? "chevron.up" : "chevron.down"
                        size: 9
                        color: Theme.textSecondary
                    }
                }
                PointingHandCursor {}
                FocusRing { cornerRadius: 4 }
            }

            Rectangle {
                visible: root.details && (root.status.thinkingText || "").length > 0
                width: parent.width
                height: thinking.implicitHeight + 16
                radius: 8
                color: Theme.chatCodeFill
                TextEdit {
                    id: thinking
                    x: 8; y: 8
                    width: parent.width - 16
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: root.status.thinkingText || ""
                    font.family: "monospace"; font.pixelSize: 10
                    color: Theme.textSecondary
                }
            }
        }
    }
}
