import QtQuick
import QtQuick.Layouts
import Ombrix.Components
import Ombrix.Chat

// One assistant answer: Markdown prose, quotes, code cards, tables, rules and
// charts, one under the other, and a plain note where the answer was
// shortened. What the blocks are comes from ChatAnswerModel; this file only
// lays them out. Text written by the model is rich text only through that
// model, which has made it harmless; links open through it.
Column {
    id: root
    property alias text: answer.text
    property alias omittedCharacters: answer.omittedCharacters
    property ChatAnswerModel model: ChatAnswerModel {
        id: answer
        dark: Theme.isDark
    }
    spacing: 10

    component ProseText: TextEdit {
        property string html
        width: root.width
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.RichText
        text: html
        color: Theme.textPrimary
        font.family: "Figtree"
        font.pixelSize: 13
        font.weight: Font.Medium
        onLinkActivated: link => root.model.openLink(link)
        Accessible.role: Accessible.StaticText
        Accessible.name: getText(0, length)
        Accessible.ignored: !visible
    }

    Repeater {
        model: root.model.blocks
        delegate: Loader {
            required property var row
            width: root.width
            sourceComponent: {
                switch (row.kind) {
                case "quote": return quoteBlock
                case "code": return codeBlock
                case "table": return tableBlock
                case "rule": return ruleBlock
                case "chart": return chartBlock
                case "note": return noteBlock
                default: return proseBlock
                }
            }
            property var block: row
        }
    }

    Component {
        id: proseBlock
        ProseText { html: parent ? parent.block.html : "" }
    }

    Component {
        id: quoteBlock
        Item {
            width: root.width
            implicitHeight: quoteText.implicitHeight + 10
            Rectangle {
                width: 4
                height: quoteText.implicitHeight
                y: 2
                radius: 2
                color: Theme.dailyGridBorder
            }
            ProseText {
                id: quoteText
                x: 14
                y: 2
                width: root.width - 14
                html: parent.parent ? parent.parent.block.html : ""
                color: Theme.textSecondary
            }
        }
    }

    Component {
        id: codeBlock
        Rectangle {
            id: card
            readonly property var block: parent ? parent.block : ({})
            property bool didCopy: false
            width: root.width
            implicitHeight: header.height + codeArea.height + 10
            radius: 12
            color: Theme.chatCodeFill
            border.color: Theme.dailyGridBorder
            border.width: 1
            RowLayout {
                id: header
                x: 10
                y: 8
                width: parent.width - 20
                height: 22
                spacing: 8
                Text {
                    visible: text.length > 0
                    text: card.block.languageLabel || ""
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 10
                    font.bold: true
                    color: Theme.textMuted
                }
                Item { Layout.fillWidth: true }
                MouseArea {
                    id: copyButton
                    objectName: "copyCodeButton"
                    implicitWidth: copyRow.implicitWidth
                    implicitHeight: 18
                    cursorShape: Qt.PointingHandCursor
                    Accessible.role: Accessible.Button
                    Accessible.name: "Copy code"
                    Accessible.onPressAction: clicked(null)
                    activeFocusOnTab: true
                    FocusRing { shown: parent.activeFocus; cornerRadius: 4 }
                    onClicked: {
                        root.model.copyCode(card.block.code)
                        card.didCopy = true
                        resetCopy.restart()
                    }
                    Row {
                        id: copyRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        SymbolImage {
                            name: card.didCopy ? "checkmark" : "doc.on.doc"
                            size: 11
                            color: card.didCopy ? "#34C759" : Theme.textMuted
                        }
                        Text {
                            visible: card.didCopy
                            text: qsTr("Copied")
                            font.family: "Figtree"
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: "#34C759"
                        }
                    }
                    Timer {
                        id: resetCopy
                        interval: 1500
                        onTriggered: card.didCopy = false
                    }
                }
            }
            Flickable {
                id: codeArea
                x: 10
                y: header.y + header.height + 6
                width: parent.width - 20
                height: codeText.implicitHeight
                contentWidth: codeText.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Text {
                    id: codeText
                    text: card.block.code || ""
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    font.pixelSize: 12
                    lineHeight: 1.2
                    color: Theme.textPrimary
                }
            }
        }
    }

    Component {
        id: tableBlock
        Column {
            readonly property var rows: parent ? parent.block.rows : []
            readonly property int columns: rows.length > 0 ? rows[0].length : 1
            width: root.width
            Repeater {
                model: parent.rows
                delegate: Row {
                    id: tableRow
                    required property var modelData
                    required property int index
                    Repeater {
                        model: tableRow.modelData
                        delegate: Rectangle {
                            required property var modelData
                            width: root.width / Math.max(1, tableRow.parent.columns)
                            height: cellText.implicitHeight + 12
                            color: tableRow.index > 0 && tableRow.index % 2 === 0 ? Theme.chatCodeFill : "transparent"
                            border.color: Theme.dailyGridBorder
                            border.width: 1
                            Text {
                                id: cellText
                                x: 10
                                y: 6
                                width: parent.width - 20
                                text: modelData
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                font.family: "Figtree"
                                font.pixelSize: 12
                                font.bold: tableRow.index === 0
                                color: Theme.textPrimary
                                onLinkActivated: link => root.model.openLink(link)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: ruleBlock
        Item {
            width: root.width
            implicitHeight: 25
            Rectangle {
                y: 12
                width: parent.width
                height: 1
                color: Theme.dailyGridBorder
            }
        }
    }

    Component {
        id: noteBlock
        Text {
            objectName: "answerNote"
            width: root.width
            text: parent ? parent.block.note : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Figtree"
            font.pixelSize: 12
            font.italic: true
            color: Theme.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !visible
        }
    }

    Component {
        id: chartBlock
        ChatChartView {
            width: root.width
            chart: parent ? parent.block.chart : ({})
        }
    }
}
