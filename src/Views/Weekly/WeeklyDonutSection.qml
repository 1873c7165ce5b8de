import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Ombrix.Components

// The "Weekly distribution" card: the week's minutes by category as a donut
// with the total in its middle, and a legend with each category's share.
// Sizes, outlines and texts come from `model` (WeeklySectionsViewModel).
Rectangle {
    id: root
    property var model
    property bool dark: Theme.isDark
    readonly property var palette: model ? model.palette(dark)
                                         : ({ cardFill: "transparent", cardBorder: "transparent", title: "transparent",
                                              solid: "transparent", mutedText: "transparent", text: "transparent",
                                              secondaryText: "transparent" })
    readonly property var donut: model ? model.donut : ({ items: [], isEmpty: true, hoursLine: "", minutesLine: "" })
    readonly property real donutSize: model ? model.donutSize(width) : 151.4
    readonly property real chartSize: donutSize - 4
    readonly property real discDiameter: chartSize * 0.75 - 6
    objectName: "weeklyDonutSection"
    implicitHeight: 300
    radius: 4
    color: palette.cardFill
    border.color: palette.cardBorder
    border.width: 1
    clip: true

    Text {
        x: 18
        y: 16
        text: qsTr("Weekly distribution")
        textFormat: Text.PlainText
        font.family: "Instrument Serif"
        font.pixelSize: 20
        color: root.palette.title
    }

    Row {
        id: content
        // Shifted 30 points right, into the percentages' trailing inset.
        x: 18 + 30
        y: (root.height - height) / 2 + 17
        width: root.width - 36
        spacing: 38

        Item {
            id: chart
            width: root.donutSize
            height: root.donutSize

            BusyIndicator {
                anchors.fill: parent
                running: visible
                visible: !!root.model && root.model.loading
            }

            // The chart: a solid disc, the ring of sectors, the centre disc and the total.
            Item {
                anchors.fill: parent
                visible: !!root.model && !root.model.loading && !root.donut.isEmpty
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        strokeWidth: -1
                        fillColor: root.palette.solid
                        fillRule: ShapePath.OddEvenFill
                        // In the dark appearance the middle is left open.
                        PathSvg {
                            path: {
                                const r = root.donutSize / 2
                                const outer = "M 0 " + r + " A " + r + " " + r + " 0 1 1 " + (2 * r) + " " + r
                                              + " A " + r + " " + r + " 0 1 1 0 " + r + " Z"
                                if (!root.dark)
                                    return outer
                                const h = root.discDiameter / 2
                                return outer + " M " + (r - h) + " " + r + " A " + h + " " + h + " 0 1 0 " + (r + h) + " " + r
                                       + " A " + h + " " + h + " 0 1 0 " + (r - h) + " " + r + " Z"
                            }
                        }
                    }
                }
                Item {
                    x: 2
                    y: 2
                    width: root.chartSize
                    height: root.chartSize
                    Repeater {
                        model: root.model ? (root.model.revision, root.model.donutSectors(root.chartSize, 0)) : []
                        delegate: Shape {
                            required property var modelData
                            anchors.fill: parent
                            ShapePath {
                                strokeWidth: -1
                                fillRule: ShapePath.OddEvenFill
                                fillColor: Qt.rgba(Qt.color(modelData.color).r, Qt.color(modelData.color).g,
                                                   Qt.color(modelData.color).b, 0.8)
                                PathSvg { path: modelData.path }
                            }
                        }
                    }
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("TOTAL")
                        textFormat: Text.PlainText
                        font.family: "Figtree"
                        font.bold: true
                        font.pixelSize: 8
                        color: root.palette.mutedText
                    }
                    Column {
                        anchors.horizontalCenter: parent.horizontalCenter
                        Text {
                            objectName: "donutHours"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.donut.hoursLine
                            textFormat: Text.PlainText
                            font.family: "Instrument Serif"
                            font.pixelSize: 16
                            color: root.palette.text
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.donut.minutesLine
                            textFormat: Text.PlainText
                            font.family: "Instrument Serif"
                            font.pixelSize: 16
                            color: root.palette.text
                        }
                    }
                }
            }

            // No activity: the disc with a grey track.
            Item {
                anchors.fill: parent
                visible: !!root.model && !root.model.loading && root.donut.isEmpty
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: root.palette.solid
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: root.donutSize - 20
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.color: root.palette.cardBorder
                    border.width: 20
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("TOTAL")
                        textFormat: Text.PlainText
                        font.family: "Figtree"
                        font.bold: true
                        font.pixelSize: 8
                        color: root.palette.mutedText
                    }
                    Text {
                        text: qsTr("No activity")
                        textFormat: Text.PlainText
                        font.family: "Instrument Serif"
                        font.pixelSize: 16
                        color: root.palette.secondaryText
                    }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: root.model ? root.model.donutLegendWidth(root.width) : content.width - chart.width - content.spacing
            spacing: 8
            Repeater {
                model: root.donut.items
                delegate: Item {
                    required property var modelData
                    width: parent.width
                    height: 18
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.name + ", " + modelData.percent
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 8
                        radius: 1.5
                        color: modelData.color
                    }
                    Text {
                        objectName: "weeklyDonutLegendName_" + modelData.id
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: root.model ? root.model.donutLegendNameWidth(root.width, percent.implicitWidth)
                                          : Math.max(0, parent.width - 20 - 8 - 32 - 70)
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: "Figtree"
                        font.pixelSize: 14
                        color: root.palette.text
                    }
                    Text {
                        id: percent
                        anchors.right: parent.right
                        anchors.rightMargin: 70
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(32, implicitWidth)
                        horizontalAlignment: Text.AlignRight
                        text: modelData.percent
                        textFormat: Text.PlainText
                        font.family: "Figtree"
                        font.pixelSize: 14
                        color: root.palette.text
                    }
                }
            }
        }
    }
}
