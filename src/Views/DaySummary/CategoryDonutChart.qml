import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// The day's time per category as a ring of sectors (computed by the model,
// clockwise from the top), the total in the middle and a legend of three
// columns below.
Column {
    id: chart
    property var model
    property real size: 205
    readonly property real chartSide: size - 4
    readonly property real outerRadius: chartSide / 2
    readonly property real innerRadius: outerRadius * 0.75

    spacing: 24

    Item {
        objectName: "donut"
        width: chart.size
        height: chart.size
        anchors.horizontalCenter: parent.horizontalCenter

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.donutRingBackground
        }
        Shape {
            id: ring
            anchors.centerIn: parent
            width: chart.chartSide
            height: chart.chartSide
            Instantiator {
                model: chart.model ? chart.model.donutSectors(chart.outerRadius) : []
                delegate: ShapePath {
                    required property var modelData
                    fillColor: modelData.color
                    strokeColor: "transparent"
                    startX: chart.outerRadius + chart.outerRadius * Math.cos(modelData.startAngle * Math.PI / 180)
                    startY: chart.outerRadius + chart.outerRadius * Math.sin(modelData.startAngle * Math.PI / 180)
                    PathAngleArc {
                        centerX: chart.outerRadius
                        centerY: chart.outerRadius
                        radiusX: chart.outerRadius
                        radiusY: chart.outerRadius
                        startAngle: modelData.startAngle
                        sweepAngle: modelData.sweepAngle
                        moveToStart: false
                    }
                    PathAngleArc {
                        centerX: chart.outerRadius
                        centerY: chart.outerRadius
                        radiusX: chart.innerRadius
                        radiusY: chart.innerRadius
                        startAngle: modelData.startAngle + modelData.sweepAngle
                        sweepAngle: -modelData.sweepAngle
                        moveToStart: false
                    }
                }
                onObjectAdded: (index, object) => ring.data.push(object)
                onObjectRemoved: (index, object) => {
                    const kept = []
                    for (let i = 0; i < ring.data.length; ++i)
                        if (ring.data[i] !== object)
                            kept.push(ring.data[i])
                    ring.data = kept
                }
            }
        }
        // The sheen: white fading out from the ring's inner edge to its outer edge.
        Shape {
            anchors.centerIn: parent
            width: chart.chartSide
            height: chart.chartSide
            ShapePath {
                strokeColor: "transparent"
                fillGradient: RadialGradient {
                    centerX: chart.outerRadius
                    centerY: chart.outerRadius
                    centerRadius: chart.outerRadius
                    focalX: chart.outerRadius
                    focalY: chart.outerRadius
                    GradientStop { position: 0.75; color: Qt.rgba(1, 1, 1, 0.35) }
                    GradientStop { position: 1.0; color: Qt.rgba(1, 1, 1, 0) }
                }
                startX: 0
                startY: chart.outerRadius
                PathArc { x: chart.chartSide; y: chart.outerRadius; radiusX: chart.outerRadius; radiusY: chart.outerRadius }
                PathArc { x: 0; y: chart.outerRadius; radiusX: chart.outerRadius; radiusY: chart.outerRadius }
            }
        }
        Rectangle {
            anchors.centerIn: parent
            width: chart.chartSide * 0.75 - 6
            height: width
            radius: width / 2
            color: Theme.donutCenterFill
        }
        Column {
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                textFormat: Text.PlainText
                text: qsTr("TOTAL")
                font.family: "Figtree"
                font.pixelSize: 12
                font.bold: true
                color: "#B1B1B1"
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    objectName: "donutHours"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: chart.model ? chart.model.donutHoursText : ""
                    font.family: "Instrument Serif"
                    font.pixelSize: 16
                    color: Theme.textPrimary
                }
                Text {
                    objectName: "donutMinutes"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: chart.model ? chart.model.donutMinutesText : ""
                    font.family: "Instrument Serif"
                    font.pixelSize: 16
                    color: Theme.textPrimary
                }
            }
        }
    }

    Grid {
        objectName: "donutLegend"
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 3
        columnSpacing: 14
        rowSpacing: 12
        Repeater {
            model: chart.model ? chart.model.categoryDurations : []
            delegate: Column {
                required property var modelData
                width: 84.667
                spacing: 2
                Row {
                    spacing: 4
                    Rectangle {
                        width: 10.667
                        height: 8
                        radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(modelData.color.r, modelData.color.g, modelData.color.b, Theme.legendSwatchOpacity)
                        border.width: 1.25
                        border.color: modelData.color
                    }
                    Text {
                        width: 70
                        textFormat: Text.PlainText
                        text: modelData.name
                        elide: Text.ElideRight
                        font.family: "Figtree"
                        font.pixelSize: 10
                        color: Theme.textSecondary
                    }
                }
                Text {
                    leftPadding: 14
                    textFormat: Text.PlainText
                    text: modelData.formattedDuration
                    font.family: "Figtree"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
            }
        }
    }
}
