import QtQuick
import Ombrix.Components
import Ombrix.DaySummary

// The day's time per category as a ring of sectors (computed by the model,
// clockwise from the top, painted with their glow in C++), the total in the
// middle and a legend of three columns below.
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

        // The background disc with its shadow, the sectors with their glow
        // and the centre disc, painted in one picture.
        CategoryDonutRing {
            objectName: "donutRing"
            anchors.centerIn: parent
            width: chart.size + 2 * margin
            height: width
            size: chart.size
            sectors: chart.model ? chart.model.donutSectors : []
            glowing: Theme.stylePreviewAfter
            dark: Theme.isDark
            ringBackground: Theme.donutRingBackground
            shadowColor: Theme.donutShadow
            centerFill: Theme.donutCenterFill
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
