import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// The "Context shift and distractions comparison" card: distractions and
// context shifts per day as two smooth lines, and the week's insight.
// Points, lines and the range come from `model`.
Rectangle {
    id: root
    property var model
    property bool dark: Theme.isDark
    readonly property var palette: model ? model.palette(dark)
                                         : ({ contextCardFill: "transparent", cardBorder: "transparent", title: "transparent",
                                              text: "transparent", axis: "transparent", footerSectionFill: "transparent" })
    readonly property var chart: model ? (model.revision, model.contextChart(width))
                                       : ({ series: [], days: [], insight: "", chartWidth: 320, chartHeight: 104 })
    objectName: "weeklyContextChartsSection"
    implicitHeight: 300
    radius: 6
    color: palette.contextCardFill
    border.color: palette.cardBorder
    border.width: 1
    clip: true

    Column {
        x: 24
        y: 16
        width: root.width - 48
        spacing: 12

        Text {
            width: parent.width
            bottomPadding: 2
            text: qsTr("Context shift and distractions comparison")
            textFormat: Text.PlainText
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 16
            elide: Text.ElideRight
            font.family: "Instrument Serif"
            font.pixelSize: 20
            color: root.palette.title
        }

        Row {
            spacing: 34
            Repeater {
                model: root.chart.series
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        radius: 5
                        color: modelData.color
                    }
                    Text {
                        text: modelData.label
                        textFormat: Text.PlainText
                        font.family: "Figtree"
                        font.pixelSize: 12
                        color: root.palette.text
                    }
                }
            }
        }

        Column {
            spacing: 8
            Text {
                text: qsTr("Count")
                textFormat: Text.PlainText
                font.family: "Figtree"
                font.pixelSize: 12
                color: root.palette.text
            }
            Item {
                objectName: "contextChartPlot"
                width: root.chart.chartWidth
                height: root.chart.chartHeight
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: root.palette.axis
                        strokeWidth: 1
                        fillColor: "transparent"
                        startX: 0; startY: 0
                        PathLine { x: 0; y: root.chart.chartHeight }
                        PathLine { x: root.chart.chartWidth; y: root.chart.chartHeight }
                    }
                }
                Repeater {
                    model: root.chart.series
                    delegate: Item {
                        required property var modelData
                        anchors.fill: parent
                        Shape {
                            anchors.fill: parent
                            ShapePath {
                                strokeColor: modelData.color
                                strokeWidth: 2
                                fillColor: "transparent"
                                capStyle: ShapePath.RoundCap
                                joinStyle: ShapePath.RoundJoin
                                PathSvg { path: modelData.path }
                            }
                        }
                        Repeater {
                            model: modelData.points
                            delegate: Rectangle {
                                required property var modelData
                                x: modelData.x - 3.65
                                y: modelData.y - 3.65
                                width: 7.3
                                height: 7.3
                                radius: 3.65
                                color: parent.modelData.color
                            }
                        }
                    }
                }
            }
            // Day labels spread from the left edge to the right edge of the chart.
            Item {
                width: root.chart.chartWidth
                height: 16
                Repeater {
                    id: dayLabels
                    model: root.chart.days
                    delegate: Text {
                        required property string modelData
                        required property int index
                        x: dayLabels.count > 1 ? index / (dayLabels.count - 1) * (parent.width - width) : 0
                        text: modelData
                        textFormat: Text.PlainText
                        font.family: "Figtree"
                        font.pixelSize: 12
                        color: root.palette.text
                    }
                }
            }
        }
    }

    // The divider and the footer with the week's insight.
    Rectangle {
        y: 241
        width: root.width
        height: 1
        color: root.palette.cardBorder
    }
    Rectangle {
        y: 242
        width: root.width
        height: 58
        color: root.palette.footerSectionFill
        Row {
            x: 24
            y: (parent.height - insight.height) / 2
            width: parent.width - 48
            spacing: 8
            Rectangle {
                y: 4
                width: 10
                height: 10
                radius: 5
                color: "#F5AD41"
            }
            Text {
                id: insight
                width: parent.width - 18
                text: root.chart.insight
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: "Figtree"
                font.pixelSize: 14
                color: root.palette.text
            }
        }
    }
}
