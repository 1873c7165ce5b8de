import QtQuick
import Ombrix.Components

// The Daily page's workflow section: its title and the card holding the day's
// grid (row names, quarter-hour cells, the distraction lane and the hour
// axis), the totals line and the hover tooltips. Every size and colour rule
// comes from the card model; this file places them.
Column {
    id: section
    property string title
    property var card
    readonly property real s: card ? card.scale : 1.1
    spacing: 8 * s

    Text {
        objectName: "dailyWorkflowTitle"
        width: parent.width
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        text: section.title
        font.family: "Instrument Serif"
        font.pixelSize: Math.round(22 * section.s)
        color: Theme.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Item {
        id: cardItem
        objectName: "dailyWorkflowCard"
        width: parent.width
        height: cardContent.height
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Workflow")

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Theme.dailyGridFill
        }

        Item {
            anchors.fill: parent
            clip: true
            Column {
                id: cardContent
                width: cardItem.width

                // The grid.
                Item {
                    id: grid
                    objectName: "dailyWorkflowGrid"
                    width: parent.width
                    height: section.card ? section.card.gridHeight : 0
                    readonly property real labelWidth: section.card ? section.card.labelColumnWidth : 1

                    // Row names, right-aligned beside their cells.
                    Item {
                        x: 36 * section.s
                        width: grid.labelWidth
                        height: parent.height
                        Repeater {
                            model: section.card ? section.card.rows : []
                            Text {
                                required property var modelData
                                required property int index
                                y: 25 * section.s + index * 20 * section.s
                                width: grid.labelWidth
                                height: 18 * section.s
                                horizontalAlignment: Text.AlignRight
                                verticalAlignment: Text.AlignVCenter
                                textFormat: Text.PlainText
                                text: modelData.name
                                font.family: "Figtree"
                                font.pixelSize: Math.round(12 * section.s)
                                color: Theme.textSecondary
                            }
                        }
                        Text {
                            visible: section.card ? section.card.showsLane : false
                            y: section.card ? section.card.laneY : 0
                            width: grid.labelWidth
                            height: 10 * section.s
                            horizontalAlignment: Text.AlignRight
                            verticalAlignment: Text.AlignVCenter
                            textFormat: Text.PlainText
                            text: qsTr("Distractions")
                            font.family: "Figtree"
                            font.pixelSize: Math.round(12 * section.s)
                            color: Theme.textSecondary
                        }
                    }

                    Flickable {
                        id: cells
                        objectName: "dailyWorkflowCells"
                        x: 36 * section.s + grid.labelWidth + 13 * section.s
                        width: Math.max(grid.width - x - 52 * section.s, 80)
                        height: parent.height
                        contentWidth: section.card ? section.card.gridWidth : 0
                        contentHeight: height
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true

                        Repeater {
                            model: section.card ? section.card.rows : []
                            Item {
                                id: rowItem
                                required property var modelData
                                required property int index
                                Repeater {
                                    model: rowItem.modelData.cells
                                    Rectangle {
                                        required property var modelData
                                        required property int index
                                        x: index * 20 * section.s
                                        y: 25 * section.s + rowItem.index * 20 * section.s
                                        width: 18 * section.s
                                        height: 18 * section.s
                                        radius: Math.max(2.5 * section.s, 1.2)
                                        color: modelData.empty ? Theme.dailyEmptyCell : modelData.color
                                        opacity: modelData.empty ? 1 : modelData.opacity
                                    }
                                }
                            }
                        }

                        // The distraction lane.
                        Rectangle {
                            visible: section.card ? section.card.showsLane : false
                            y: section.card ? section.card.laneY : 0
                            width: cells.contentWidth
                            height: 10 * section.s
                            radius: Math.max(2 * section.s, 1)
                            color: Theme.dailyDistractionTrack
                            border.width: 0.5
                            border.color: Theme.dailyDistractionTrackBorder
                            Repeater {
                                model: section.card ? section.card.markers : []
                                Rectangle {
                                    required property var modelData
                                    x: modelData.x
                                    width: modelData.width
                                    height: parent.height
                                    radius: parent.radius
                                    color: modelData.color
                                    opacity: modelData.opacity
                                }
                            }
                        }

                        // The hour axis.
                        Rectangle {
                            y: section.card ? section.card.axisY : 0
                            width: cells.contentWidth
                            height: Math.max(0.9 * section.s, 0.7)
                            color: Theme.dailyGridBorder
                        }
                        Repeater {
                            model: section.card ? section.card.axisLabels : []
                            Text {
                                required property var modelData
                                x: modelData.x
                                y: modelData.y
                                width: modelData.width
                                horizontalAlignment: modelData.trailing ? Text.AlignRight : Text.AlignLeft
                                textFormat: Text.PlainText
                                text: modelData.text
                                font.family: "Figtree"
                                font.pixelSize: Math.round(10 * section.s)
                                font.letterSpacing: -0.08 * section.s
                                color: Theme.textSecondary
                            }
                        }

                        // The pointer over cells and markers; the model keeps the hover.
                        MouseArea {
                            width: cells.contentWidth
                            height: cells.height
                            hoverEnabled: true
                            acceptedButtons: Qt.NoButton
                            onPositionChanged: mouse => { if (section.card) section.card.pointerMoved(mouse.x, mouse.y) }
                            onExited: if (section.card) section.card.pointerExited()
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.dailyGridBorder
                }

                // The totals line.
                Rectangle {
                    id: totalsBox
                    width: parent.width
                    height: totalsLine.height + (14 + 12) * section.s
                    color: Theme.dailyTotalsFill
                    readonly property real room: width - 32 * section.s
                    Item {
                        id: totalsLine
                        x: 16 * section.s
                        y: 14 * section.s
                        width: totalsBox.room
                        height: totalsRow.visible ? totalsRow.height : emptyTotals.height
                        Row {
                            id: totalsRow
                            objectName: "dailyWorkflowTotals"
                            visible: section.card ? section.card.totals.length > 0 : false
                            spacing: 8 * section.s
                            // One line, down to 70 % when the room is short.
                            scale: Math.max(0.7, Math.min(1, totalsBox.room / Math.max(implicitWidth, 1)))
                            transformOrigin: Item.TopLeft
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: section.card ? section.card.totalsTitle : ""
                                font.family: "Instrument Serif"
                                font.pixelSize: Math.round(14 * section.s)
                                color: Theme.textSecondary
                            }
                            Repeater {
                                model: section.card ? section.card.totals : []
                                Row {
                                    required property var modelData
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2 * section.s
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.name
                                        font.family: "Figtree"
                                        font.pixelSize: Math.round(12 * section.s)
                                        color: Theme.textPrimary
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: modelData.duration
                                        font.family: "Figtree"
                                        font.weight: Font.DemiBold
                                        font.pixelSize: Math.round(12 * section.s)
                                        color: modelData.color
                                    }
                                }
                            }
                        }
                        Text {
                            id: emptyTotals
                            objectName: "dailyWorkflowEmptyTotals"
                            visible: !totalsRow.visible
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: section.card ? section.card.emptyTotalsText : ""
                            font.family: "Figtree"
                            font.pixelSize: Math.round(12 * section.s)
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }

        InnerGlow {
            anchors.fill: parent
            color: Theme.summaryCardInnerGlow
            cornerRadius: 4
            radius: 4
            spread: 3
            blur: 2.5
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "transparent"
            border.width: 0.75
            border.color: Theme.dailyGridBorder
        }

        // Tooltips over the hovered cell or marker, centred on it and 4 points above.
        Repeater {
            model: section.card ? section.card.tooltips : []
            Rectangle {
                id: tip
                required property var modelData
                objectName: "dailyWorkflowTooltip"
                readonly property real anchorCentre: cells.x - cells.contentX + modelData.x + modelData.width / 2
                x: anchorCentre - width / 2
                y: modelData.y - 4 * section.s + 0.5 - height
                width: 200 * section.s
                height: tipColumn.height + 16 * section.s
                radius: 4
                color: Theme.popoverFill
                border.width: 1
                border.color: Theme.popoverBorder
                SoftShadow {
                    anchors.fill: parent
                    anchors.margins: -margin
                    z: -1
                    cornerRadius: 4
                    color: Qt.rgba(0, 0, 0, 0.12)
                    blur: 2
                    offsetY: 2
                }
                Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
                Column {
                    id: tipColumn
                    x: 8 * section.s
                    y: 8 * section.s
                    width: parent.width - 16 * section.s
                    spacing: 4 * section.s
                    Text {
                        textFormat: Text.PlainText
                        text: tip.modelData.duration
                        font.family: "Figtree"
                        font.weight: Font.DemiBold
                        font.pixelSize: Math.round(12 * section.s)
                        color: tip.modelData.accent === "accentText" ? Theme.accentText : tip.modelData.accent
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: tip.modelData.title
                        font.family: "Figtree"
                        font.pixelSize: Math.round(12 * section.s)
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }
}
