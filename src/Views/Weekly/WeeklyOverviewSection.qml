import QtQuick
import Ombrix.Components

// The weekly overview card: a bar per day on a 9:00–18:00 scale with the
// day's category segments, an hour axis and a legend above a footer of
// context-switch and focus figures. Only the lock screen's preview draws it.
Item {
    id: root
    property var model
    property bool dark: Theme.isDark
    readonly property var palette: model ? model.palette(dark)
                                         : ({ title: "transparent", text: "transparent", secondaryText: "transparent",
                                              cardFill: "transparent", cardBorder: "transparent", footer: "transparent",
                                              rowFill: "transparent", rowBorder: "transparent" })
    readonly property var overview: model ? (model.revision, model.overview())
                                          : ({ rows: [], legend: [], axisLabels: [], groups: [] })
    objectName: "weeklyOverviewSection"
    implicitWidth: 958
    implicitHeight: topPanel.height + footer.height

    // The upper panel, "Time distribution".
    Rectangle {
        id: topPanel
        width: Math.min(root.width, 958)
        height: topColumn.height + 64
        color: root.palette.cardFill
        radius: 4
        // Square bottom corners: the footer goes on below.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 4
            color: root.palette.cardFill
        }

        Column {
            id: topColumn
            x: 40
            y: 32
            width: topPanel.width - 80
            spacing: 32

            Item {
                width: parent.width
                height: Math.max(titleText.height, tabs.height)
                Text {
                    id: titleText
                    anchors.bottom: parent.bottom
                    text: qsTr("Time distribution")
                    textFormat: Text.PlainText
                    font.family: "Instrument Serif"
                    font.pixelSize: 20
                    color: root.palette.title
                }
                // A decorative tab row: "All" shows as the active tab; nothing is chosen.
                Column {
                    id: tabs
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    spacing: 6
                    Row {
                        spacing: 12
                        Repeater {
                            model: [qsTr("All"), qsTr("Longest focus period"), qsTr("Least context shifts"),
                                    qsTr("Most context shifts")]
                            delegate: Text {
                                required property string modelData
                                required property int index
                                text: modelData
                                textFormat: Text.PlainText
                                font.family: "Figtree"
                                font.pixelSize: 12
                                font.weight: index === 0 ? Font.Bold : Font.Medium
                                color: root.palette.text
                            }
                        }
                    }
                    Rectangle {
                        width: 22
                        height: 1
                        color: "#F0A54D"
                    }
                }
            }

            // Day labels and bars, the hour axis, then the legend.
            Column {
                width: parent.width
                spacing: 28
                Row {
                    spacing: 8
                    Column {
                        spacing: 6
                        Repeater {
                            model: root.overview.rows
                            delegate: Text {
                                required property var modelData
                                width: 26
                                height: 14
                                text: modelData.label
                                textFormat: Text.PlainText
                                verticalAlignment: Text.AlignVCenter
                                font.family: "Figtree"
                                font.pixelSize: 12
                                color: root.palette.text
                            }
                        }
                    }
                    Column {
                        spacing: 8
                        Column {
                            spacing: 2
                            Repeater {
                                model: root.overview.rows
                                delegate: Rectangle {
                                    required property var modelData
                                    width: 836
                                    height: 18
                                    radius: 2
                                    color: root.palette.rowFill
                                    border.color: root.palette.rowBorder
                                    border.width: 0.5
                                    Repeater {
                                        model: modelData.segments
                                        delegate: Rectangle {
                                            required property var modelData
                                            x: modelData.x
                                            y: 3
                                            width: modelData.width
                                            height: 12
                                            radius: 1
                                            gradient: Gradient {
                                                orientation: Gradient.Horizontal
                                                GradientStop { position: 0; color: modelData.light }
                                                GradientStop { position: 1; color: modelData.dark }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                        // Ten hour labels spread over 837 points, the first flush left and the last flush right.
                        Item {
                            id: axis
                            width: 837
                            height: 13
                            Repeater {
                                id: axisRepeater
                                model: root.overview.axisLabels
                                delegate: Text {
                                    required property string modelData
                                    required property int index
                                    readonly property int count: axisRepeater.count
                                    x: count > 1 ? index * (axis.width - width) / (count - 1) : 0
                                    text: modelData
                                    textFormat: Text.PlainText
                                    font.family: "Figtree"
                                    font.pixelSize: 10
                                    color: root.palette.text
                                }
                            }
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: Math.max(8, legendRow.height)
                    Row {
                        id: legendRow
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 25
                        Repeater {
                            model: root.overview.legend
                            delegate: Row {
                                required property var modelData
                                spacing: 6
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 12
                                    height: 8
                                    radius: 1.5
                                    color: modelData.color
                                }
                                Text {
                                    text: modelData.name
                                    textFormat: Text.PlainText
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

    // The footer: "Context switch" in the first 295 points, "Focus" in the rest.
    Item {
        id: footer
        y: topPanel.height
        width: topPanel.width
        height: 65
        Rectangle {
            anchors.fill: parent
            color: root.palette.footer
            radius: 4
        }
        Rectangle {
            width: parent.width
            height: 4
            color: root.palette.footer
        }
        Rectangle {
            x: 295
            width: 1
            height: parent.height
            color: root.palette.cardBorder
        }
        Repeater {
            model: root.overview.groups
            delegate: Row {
                required property var modelData
                required property int index
                x: (index === 0 ? 0 : 295) + 24
                y: 18
                spacing: 20
                Text {
                    text: modelData.title
                    textFormat: Text.PlainText
                    font.family: "Instrument Serif"
                    font.pixelSize: 16
                    color: root.palette.title
                }
                Repeater {
                    model: modelData.metrics
                    delegate: Column {
                        required property var modelData
                        spacing: 8
                        Text {
                            text: modelData.label
                            textFormat: Text.PlainText
                            font.family: "Figtree"
                            font.pixelSize: 12
                            color: root.palette.secondaryText
                        }
                        Text {
                            text: modelData.value
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            font.family: "Instrument Serif"
                            font.pixelSize: 18
                            color: root.palette.text
                        }
                    }
                }
            }
        }
    }

    // The outline of both panels and the line between them.
    Rectangle {
        y: topPanel.height
        width: topPanel.width
        height: 1
        color: root.palette.cardBorder
    }
    Rectangle {
        width: topPanel.width
        height: root.implicitHeight
        radius: 4
        color: "transparent"
        border.color: root.palette.cardBorder
        border.width: 1
    }
}
