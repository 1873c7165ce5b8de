import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// "Longest focus duration": the longest block's length and its bar on a
// 301-point axis (it always spans 94.05 to 182.07), with the focus blocks
// near it drawn lighter and its start and end times below.
Item {
    id: card
    property var model
    width: 322
    height: 185

    DaySummaryCardBackground { anchors.fill: parent }

    Text {
        x: 14.5
        y: 12.53
        textFormat: Text.PlainText
        text: qsTr("Longest focus duration")
        font.family: "Instrument Serif"
        font.pixelSize: 16
        // A line box as tall as the type, so the figure below sits where it should.
        lineHeightMode: Text.FixedHeight
        lineHeight: 18
        color: Theme.textPrimary
    }
    Text {
        objectName: "longestFocusDuration"
        x: 13.5
        y: 31.53
        textFormat: Text.PlainText
        text: card.model ? card.model.longestFocusText : ""
        font.family: "Instrument Serif"
        font.pixelSize: 24
        color: Theme.summaryValue
    }
    Item {
        id: axisArea
        objectName: "focusAxis"
        x: 10.5
        y: 92.5
        width: 301
        height: 70.02

        Item {
            y: 48
            width: 301
            height: 4
            Shape {
                anchors.fill: parent
                ShapePath {
                    strokeColor: Theme.textMuted
                    strokeWidth: 1
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [4, 2]
                    capStyle: ShapePath.RoundCap
                    fillColor: "transparent"
                    startX: 2
                    startY: 2
                    PathLine { x: 299; y: 2 }
                }
            }
            Repeater {
                model: 12
                delegate: Rectangle {
                    required property int index
                    x: 27 * index
                    width: 4
                    height: 4
                    radius: 2
                    color: Theme.textMuted
                }
            }
        }
        Repeater {
            model: card.model ? card.model.longestFocusBars : []
            delegate: Item {
                required property var modelData
                objectName: modelData.isLongest ? "longestFocusBar" : "focusBar"
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                clip: true
                // Rounded top corners, square bottom.
                Rectangle {
                    width: parent.width
                    height: parent.height + 6
                    radius: 6
                    color: modelData.isLongest ? "#f3854b" : Qt.rgba(0xf3 / 255, 0x85 / 255, 0x4b / 255, 0.4)
                }
            }
        }
        Text {
            visible: card.model ? card.model.hasLongestFocusBlock : false
            x: 94.05 - width / 2
            y: 63.02 - height / 2
            textFormat: Text.PlainText
            text: card.model ? card.model.longestFocusStartText : ""
            font.family: "Figtree"
            font.pixelSize: 10
            font.bold: true
            color: Theme.summaryValue
        }
        Text {
            visible: card.model ? card.model.hasLongestFocusBlock : false
            x: 184.99 - width / 2
            y: 63.02 - height / 2
            textFormat: Text.PlainText
            text: card.model ? card.model.longestFocusEndText : ""
            font.family: "Figtree"
            font.pixelSize: 10
            font.bold: true
            color: Theme.summaryValue
        }
    }
}
