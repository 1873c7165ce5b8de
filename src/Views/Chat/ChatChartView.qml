import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// One chart block of an answer: its title over a 180-point chart. Every
// colour, opacity, domain and tick text comes from the chart data
// (ChatChartModel); this file only places them.
Column {
    id: root
    property var chart: ({})
    readonly property string kind: chart.kind || ""
    spacing: 6

    Text {
        visible: text.length > 0
        width: root.width
        text: root.chart.title || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Figtree"
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Theme.textPrimary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }

    Item {
        id: plot
        width: root.width
        height: 184
        readonly property real topInset: 4
        readonly property real axisHeight: 16
        readonly property real leftAxis: (root.kind === "heatmap" || root.kind === "gantt") ? 70 : 28
        readonly property real legendHeight: (root.kind === "stackedBar" || root.kind === "donut") ? 18 : 0
        readonly property real areaX: leftAxis
        readonly property real areaWidth: width - leftAxis
        readonly property real areaHeight: height - topInset - axisHeight - legendHeight
        readonly property var labels: root.chart.labels || []
        readonly property var values: root.chart.values || []
        readonly property var series: root.chart.series || []
        readonly property var axisTicks: root.chart.axis || []
        // A fraction of the value axis (0 at its lower end) to a y position.
        function fractionY(f) { return topInset + areaHeight * (1 - f) }

        // Value axis: a grid line and a label at each tick.
        Repeater {
            model: plot.axisTicks
            delegate: Item {
                required property var modelData
                Rectangle {
                    x: plot.areaX
                    y: plot.fractionY(parent.modelData.at)
                    width: plot.areaWidth
                    height: 1
                    color: Theme.dailyGridBorder
                }
                Text {
                    x: 0
                    width: plot.leftAxis - 4
                    horizontalAlignment: Text.AlignRight
                    y: plot.fractionY(parent.modelData.at) - height / 2
                    text: parent.modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: Theme.textSecondary
                }
            }
        }

        // Category axis of bar, line and stacked bar charts.
        Repeater {
            model: (root.kind === "bar" || root.kind === "line" || root.kind === "stackedBar") ? plot.labels : []
            delegate: Text {
                required property var modelData
                required property int index
                readonly property real band: plot.areaWidth / Math.max(1, plot.labels.length)
                x: plot.areaX + band * index
                y: plot.topInset + plot.areaHeight + 2
                width: band
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }

        // Bars, from zero.
        Repeater {
            model: root.kind === "bar" ? root.chart.bars : []
            delegate: Rectangle {
                required property var modelData
                required property int index
                readonly property real band: plot.areaWidth / Math.max(1, plot.labels.length)
                x: plot.areaX + band * index + band * 0.2
                width: band * 0.6
                y: plot.fractionY(modelData.to)
                height: plot.fractionY(modelData.from) - y
                color: root.chart.color
            }
        }

        // Line: the smooth curve through the points, and the points.
        Shape {
            visible: root.kind === "line"
            anchors.fill: parent
            ShapePath {
                strokeColor: root.chart.color || "transparent"
                strokeWidth: 2
                fillColor: "transparent"
                readonly property var curve: root.kind === "line" ? root.chart.curve : []
                startX: curve.length > 0 ? plot.areaX + plot.areaWidth * curve[0].x : 0
                startY: curve.length > 0 ? plot.fractionY(curve[0].y) : 0
                PathPolyline {
                    path: {
                        const curve = root.kind === "line" ? root.chart.curve : []
                        const points = []
                        for (const p of curve)
                            points.push(Qt.point(plot.areaX + plot.areaWidth * p.x, plot.fractionY(p.y)))
                        return points
                    }
                }
            }
        }
        Repeater {
            model: root.kind === "line" ? root.chart.points : []
            delegate: Rectangle {
                required property var modelData
                width: 7
                height: 7
                radius: 3.5
                x: plot.areaX + plot.areaWidth * modelData.x - 3.5
                y: plot.fractionY(modelData.y) - 3.5
                color: root.chart.color
            }
        }

        // Stacked bars: one column per category, one segment per series.
        Repeater {
            model: root.kind === "stackedBar" ? plot.labels : []
            delegate: Item {
                id: column
                required property int index
                readonly property real band: plot.areaWidth / Math.max(1, plot.labels.length)
                Repeater {
                    model: plot.series
                    delegate: Rectangle {
                        required property var modelData
                        readonly property var span: modelData.spans[column.index]
                        x: plot.areaX + column.band * column.index + column.band * 0.2
                        width: column.band * 0.6
                        y: plot.fractionY(span.to)
                        height: plot.fractionY(span.from) - y
                        color: modelData.color
                    }
                }
            }
        }

        // Donut: sectors with a hole of 0.6 of the radius.
        Item {
            visible: root.kind === "donut"
            x: 0
            y: plot.topInset
            width: plot.width
            height: plot.areaHeight + plot.axisHeight
            readonly property var slices: root.kind === "donut" ? root.chart.slices : []
            readonly property real total: {
                let sum = 0
                for (const s of slices) sum += Math.max(0, s.value)
                return sum > 0 ? sum : 1
            }
            readonly property real radius: Math.min(width, height) / 2 - 2
            Repeater {
                model: parent.slices
                delegate: Shape {
                    id: sector
                    required property var modelData
                    required property int index
                    readonly property var donut: parent
                    readonly property real startAngle: {
                        let sum = 0
                        for (let s = 0; s < index; ++s) sum += Math.max(0, donut.slices[s].value)
                        return -90 + 360 * sum / donut.total
                    }
                    readonly property real sweep: Math.max(0, 360 * Math.max(0, modelData.value) / donut.total - 0.6)
                    anchors.fill: parent
                    visible: sweep > 0
                    ShapePath {
                        fillColor: sector.modelData.color
                        strokeColor: "transparent"
                        PathAngleArc {
                            centerX: sector.donut.width / 2
                            centerY: sector.donut.height / 2
                            radiusX: sector.donut.radius
                            radiusY: sector.donut.radius
                            startAngle: sector.startAngle
                            sweepAngle: sector.sweep
                            moveToStart: true
                        }
                        PathAngleArc {
                            centerX: sector.donut.width / 2
                            centerY: sector.donut.height / 2
                            radiusX: sector.donut.radius * 0.6
                            radiusY: sector.donut.radius * 0.6
                            startAngle: sector.startAngle + sector.sweep
                            sweepAngle: -sector.sweep
                            moveToStart: false
                        }
                    }
                }
            }
        }

        // Heatmap: cells at 0.9 of their band, rows from the top.
        Repeater {
            model: root.kind === "heatmap" ? root.chart.cells : []
            delegate: Rectangle {
                required property var modelData
                readonly property real columnWidth: plot.areaWidth / Math.max(1, root.chart.xLabels.length)
                readonly property real rowHeight: plot.areaHeight / Math.max(1, root.chart.yLabels.length)
                x: plot.areaX + columnWidth * modelData.column + columnWidth * 0.05
                y: plot.topInset + rowHeight * modelData.row + rowHeight * 0.05
                width: columnWidth * 0.9
                height: rowHeight * 0.9
                radius: 2
                color: modelData.color
            }
        }
        Repeater {
            model: root.kind === "heatmap" ? root.chart.xLabels : []
            delegate: Text {
                required property var modelData
                required property int index
                readonly property real band: plot.areaWidth / Math.max(1, root.chart.xLabels.length)
                x: plot.areaX + band * index
                y: plot.topInset + plot.areaHeight + 2
                width: band
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }
        Repeater {
            model: root.kind === "heatmap" ? root.chart.yLabels : (root.kind === "gantt" ? root.chart.rows : [])
            delegate: Text {
                required property var modelData
                required property int index
                readonly property int count: root.kind === "heatmap" ? root.chart.yLabels.length : root.chart.rows.length
                readonly property real band: plot.areaHeight / Math.max(1, count)
                x: 0
                y: plot.topInset + band * index + (band - height) / 2
                width: plot.leftAxis - 6
                horizontalAlignment: Text.AlignRight
                text: modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }

        // Gantt: bars from start to end on their rows, ticks below.
        Repeater {
            model: root.kind === "gantt" ? root.chart.bars : []
            delegate: Rectangle {
                required property var modelData
                readonly property real band: plot.areaHeight / Math.max(1, root.chart.rows.length)
                x: plot.areaX + plot.areaWidth * modelData.from
                width: Math.max(1, plot.areaWidth * (modelData.to - modelData.from))
                y: plot.topInset + band * modelData.row + band * 0.2
                height: band * 0.6
                radius: 4
                color: modelData.color
            }
        }
        Repeater {
            model: root.kind === "gantt" ? root.chart.ticks : []
            delegate: Text {
                required property var modelData
                x: Math.min(plot.width - width, Math.max(plot.areaX, plot.areaX + plot.areaWidth * modelData.at - width / 2))
                y: plot.topInset + plot.areaHeight + 2
                text: modelData.text
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Theme.textSecondary
            }
        }

        // Legend of stacked bars and donuts, at the bottom, leading.
        Row {
            visible: plot.legendHeight > 0
            x: root.kind === "donut" ? 0 : plot.areaX
            y: plot.height - plot.legendHeight + 4
            spacing: 10
            Repeater {
                model: root.kind === "stackedBar" ? plot.series : (root.kind === "donut" ? root.chart.slices : [])
                delegate: Row {
                    required property var modelData
                    spacing: 4
                    Rectangle {
                        width: 8
                        height: 8
                        radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.color
                    }
                    Text {
                        text: modelData.name !== undefined ? modelData.name : modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: Theme.textSecondary
                    }
                }
            }
        }
    }
}
