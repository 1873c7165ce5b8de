import QtQuick
import Ombrix.Components

// The "Focus and distraction heat map" card: one row of cells per day, blue
// for focused work and orange for distraction, with a time axis and a
// gradient legend. Colours and positions come from `model`.
Rectangle {
    id: root
    property var model
    property bool dark: Theme.isDark
    // On the page the grid scrolls sideways; in an exported picture it does not.
    property bool usesScrollContainers: true
    readonly property var palette: model ? model.palette(dark)
                                         : ({ contextCardFill: "transparent", cardBorder: "transparent",
                                              title: "transparent", text: "transparent" })
    readonly property var heatmap: model ? (model.revision, model.heatmap(dark))
                                         : ({ title: "", focusedLabel: "", distractedLabel: "", rows: [], labels: [], gridWidth: 0 })
    readonly property real legendWidth: Math.min(Math.max(width * 0.32, 282.156), 420)
    objectName: "weeklyHeatmapSection"
    implicitHeight: 238
    radius: 4
    color: palette.contextCardFill
    border.color: palette.cardBorder
    border.width: 1
    clip: true

    Item {
        id: header
        x: 44
        y: 34
        width: root.width - 44 - 46
        height: Math.max(titleText.height, legend.y + legend.height)
        Text {
            id: titleText
            width: Math.max(0, header.width - root.legendWidth - 24)
            text: root.heatmap.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: "Instrument Serif"
            font.pixelSize: 20
            color: root.palette.title
        }
        Column {
            id: legend
            anchors.right: parent.right
            y: 7
            width: root.legendWidth
            spacing: 4
            Rectangle {
                width: parent.width
                height: 8
                radius: 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#4276E9" }
                    GradientStop { position: 1 / 3; color: "#E3DBFD" }
                    GradientStop { position: 2 / 3; color: "#F8D1CA" }
                    GradientStop { position: 1; color: "#FC7645" }
                }
            }
            Item {
                width: parent.width
                height: focusedText.height
                Text {
                    id: focusedText
                    text: root.heatmap.focusedLabel
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 10
                    color: root.palette.text
                }
                Text {
                    anchors.right: parent.right
                    text: root.heatmap.distractedLabel
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 10
                    color: root.palette.text
                }
            }
        }
    }

    Row {
        x: 44
        y: header.y + header.height + 25
        width: root.width - 44 - 46
        spacing: 6
        Column {
            spacing: 1
            Repeater {
                model: root.heatmap.rows
                delegate: Text {
                    required property var modelData
                    width: 22
                    height: 12
                    text: modelData.label
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: "Figtree"
                    font.pixelSize: 10
                    color: root.palette.text
                }
            }
        }
        Flickable {
            width: Math.max(0, parent.width - 28)
            height: gridAndAxis.height
            contentWidth: gridAndAxis.width
            contentHeight: gridAndAxis.height
            interactive: root.usesScrollContainers && contentWidth > width
            boundsBehavior: Flickable.StopAtBounds
            clip: root.usesScrollContainers
            Column {
                id: gridAndAxis
                spacing: 8
                // Hundreds of cells, drawn as one picture.
                ColorCellGrid {
                    objectName: "weeklyHeatmapCells"
                    width: implicitWidth
                    height: implicitHeight
                    rows: root.heatmap.cellRows || []
                    cellWidth: 6
                    cellHeight: 12
                    columnSpacing: 1
                    rowSpacing: 1
                    radius: 0.5
                }
                Item {
                    width: root.heatmap.gridWidth
                    height: 14
                    Repeater {
                        model: root.heatmap.labels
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
