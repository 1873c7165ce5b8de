import QtQuick

// The day's rated time: one bar per rating with time, as wide as its share,
// and a row of labels with the durations under them.
Column {
    id: bars
    property var review: null
    readonly property var ratings: review ? review.summaryRatings : []
    // Measured again when the row's width or the summary changes.
    readonly property var widths: review && ratings ? review.summaryBarWidths(width) : []
    spacing: 16

    Item {
        objectName: "summaryBarRow"
        width: bars.width
        height: 40
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: bars.ratings
                Item {
                    objectName: "summaryBar_" + modelData.rating
                    width: bars.widths.length > index ? bars.widths[index] : 0
                    height: 40
                    Rectangle {
                        x: 0; y: 2
                        width: parent.width; height: parent.height
                        radius: 4
                        color: modelData.stroke
                        opacity: 0.25
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 4
                        border.color: modelData.stroke
                        border.width: 1
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: modelData.gradientStart }
                            GradientStop { position: 1; color: modelData.gradientEnd }
                        }
                    }
                }
            }
        }
    }
    Row {
        spacing: 28
        Repeater {
            model: bars.ratings
            Column {
                spacing: 2
                Row {
                    spacing: 4
                    ReviewRatingIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        rating: modelData.rating
                        size: 16
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: modelData.title
                        font.family: "Figtree"
                        font.pixelSize: 12
                        color: "#707070"
                    }
                }
                Text {
                    x: 18
                    textFormat: Text.PlainText
                    text: modelData.duration
                    font.family: "Figtree"
                    font.weight: Font.DemiBold
                    font.pixelSize: 16
                    color: "#333333"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.title + " " + modelData.duration
                }
            }
        }
    }
}
