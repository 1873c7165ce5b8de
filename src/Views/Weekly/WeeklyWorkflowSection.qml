import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The workflow card: a row of small cells per day, one per time slot, each
// tinted with the category that filled it and as strong as it was filled,
// a time axis under the grid and the week's total per category below.
Rectangle {
    id: root
    property var model
    property bool dark: Theme.isDark
    // On the page the grid and the footer scroll sideways; in an exported picture they do not.
    property bool usesScrollContainers: true
    readonly property var palette: model ? model.palette(dark)
                                         : ({ contextCardFill: "transparent", cardBorder: "transparent", title: "transparent",
                                              text: "transparent", secondaryText: "transparent", divider: "transparent",
                                              footerSectionFill: "transparent" })
    readonly property var workflow: model ? (model.revision, model.workflow(dark))
                                          : ({ title: "", gridWidth: 0, exportWidth: 958, rows: [], labels: [], totals: [], emptyText: "" })
    objectName: "weeklyWorkflowSection"
    implicitHeight: gridPanel.height + 1 + footerPanel.height
    radius: 4
    color: palette.contextCardFill
    clip: true

    // The grid panel: day labels, then the cells and the axis, under the title.
    Item {
        id: gridPanel
        width: root.width
        height: 53 + gridRow.height + 6
        Row {
            id: gridRow
            x: 36
            y: 53
            spacing: 13
            Column {
                spacing: 2
                Repeater {
                    model: root.workflow.rows
                    delegate: Item {
                        required property var modelData
                        width: 30
                        height: 13
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width)
                            text: modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Figtree"
                            font.pixelSize: 11
                            color: root.palette.text
                        }
                    }
                }
            }
            Flickable {
                width: Math.max(0, root.width - 36 - 30 - 13 - 52)
                height: gridAndAxis.height
                contentWidth: gridAndAxis.width
                contentHeight: gridAndAxis.height
                interactive: root.usesScrollContainers && contentWidth > width
                boundsBehavior: Flickable.StopAtBounds
                clip: root.usesScrollContainers
                Column {
                    id: gridAndAxis
                    spacing: 10
                    // The cells drawn as one picture, with one tooltip for
                    // the cell under the pointer.
                    ColorCellGrid {
                        id: cells
                        objectName: "weeklyWorkflowCells"
                        width: root.workflow.gridWidth
                        height: implicitHeight
                        rows: root.workflow.cellRows || []
                        cellWidth: 13
                        cellHeight: 13
                        columnSpacing: 2
                        rowSpacing: 2
                        radius: 2.5
                        HoverHandler { id: cellsHover; enabled: root.usesScrollContainers }
                        Item {
                            id: hoveredCell
                            objectName: "weeklyWorkflowHoveredCell"
                            readonly property var cell: root.model && root.usesScrollContainers && cellsHover.hovered
                                                        ? root.model.workflowCellAt(cellsHover.point.position.x, cellsHover.point.position.y)
                                                        : ({ key: "", help: "", x: 0, y: 0 })
                            readonly property string key: cell.key
                            readonly property string help: cell.help
                            // Each cell's tooltip waits its own delay, as one per cell did.
                            property bool shown: false
                            onKeyChanged: { shown = false; shown = key.length > 0 }
                            x: cell.x
                            y: cell.y
                            width: 13
                            height: 13
                            ToolTip.text: help
                            ToolTip.visible: shown
                            ToolTip.delay: 500
                        }
                    }
                    Column {
                        spacing: 5
                        Rectangle {
                            width: root.workflow.gridWidth
                            height: 0.9
                            color: root.palette.divider
                        }
                        Item {
                            width: root.workflow.gridWidth
                            height: 14
                            Repeater {
                                model: root.workflow.labels
                                delegate: Text {
                                    required property var modelData
                                    x: modelData.offset
                                    width: 34
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    horizontalAlignment: modelData.align < 0 ? Text.AlignLeft
                                                         : modelData.align > 0 ? Text.AlignRight : Text.AlignHCenter
                                    font.family: "Figtree"
                                    font.pixelSize: 10
                                    color: root.palette.text
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        y: gridPanel.height
        width: root.width
        height: 1
        color: root.palette.divider
    }

    // The footer: the week's total per category, one line that scrolls sideways on the page.
    Rectangle {
        id: footerPanel
        y: divider.y + 1
        width: root.width
        height: 14 + footerRow.height + 12
        color: root.palette.footerSectionFill
        Flickable {
            x: 16
            y: 14
            width: root.width - 32
            height: footerRow.height
            contentWidth: footerRow.width
            contentHeight: footerRow.height
            interactive: root.usesScrollContainers && contentWidth > width
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: footerRow
                spacing: 8
                Text {
                    visible: root.workflow.totals.length === 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.workflow.emptyText
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 12
                    color: root.palette.secondaryText
                }
                Text {
                    visible: root.workflow.totals.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Week total")
                    textFormat: Text.PlainText
                    font.family: "Instrument Serif"
                    font.pixelSize: 14
                    color: root.palette.secondaryText
                }
                Repeater {
                    model: root.workflow.totals
                    delegate: Row {
                        required property var modelData
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: modelData.name
                            textFormat: Text.PlainText
                            font.family: "Figtree"
                            font.pixelSize: 12
                            color: root.palette.text
                        }
                        Text {
                            text: modelData.duration
                            textFormat: Text.PlainText
                            font.family: "Figtree"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: modelData.color
                        }
                    }
                }
            }
        }
    }

    // The title starts at the grid's left edge.
    Text {
        x: 79
        y: 16
        width: Math.max(0, root.width - 79 - 16)
        text: root.workflow.title
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
        elide: Text.ElideRight
        font.family: "Instrument Serif"
        font.pixelSize: 20
        color: root.palette.title
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: root.palette.cardBorder
        border.width: 1
    }
}
