import QtQuick
import Ombrix.Components

// "Your review": the status line (with an invitation to review waiting
// cards, which opens the review), a bar of the distracted, neutral and
// focused shares and their legend.
Column {
    id: card
    property var model
    signal reviewTapped()

    spacing: 12

    readonly property var metricColors: ({
        "distracted": "#FF8772",
        "productive": "#42D0BB"
    })
    function tapStatus() {
        if (card.model && card.model.reviewTapOpensReview())
            card.reviewTapped()
    }
    function faded(c, a) { return Qt.rgba(c.r, c.g, c.b, c.a * a) }
    function baseColor(metric) {
        return metric.usesTrackFill ? Theme.targetsTrackFill : metricColors[metric.id]
    }

    Column {
        width: parent.width
        spacing: 2
        Text {
            textFormat: Text.PlainText
            text: qsTr("Your review")
            font.family: "Instrument Serif"
            font.pixelSize: 20
            color: Theme.textPrimary
        }
        // The status, then (in orange) the invitation to review waiting cards.
        Item {
            id: status
            objectName: "reviewStatusLine"
            width: parent.width
            height: line.height
            opacity: card.model && card.model.reviewIsActionable ? 1.0 : 0.9
            Accessible.role: Accessible.Button
            Accessible.name: card.model ? card.model.reviewStatusText + card.model.reviewInvitationText : ""
            Accessible.onPressAction: card.tapStatus()
            Row {
                id: line
                Text {
                    id: statusText
                    objectName: "reviewStatus"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    text: card.model ? card.model.reviewStatusText : ""
                    font.family: "Figtree"
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
                Text {
                    objectName: "reviewInvitation"
                    width: Math.min(implicitWidth, status.width - statusText.width)
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: card.model ? card.model.reviewInvitationText : ""
                    font.family: "Figtree"
                    font.pixelSize: 11
                    color: "#F96E00"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: card.model && card.model.reviewIsActionable ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.tapStatus()
            }
        }
    }

    Column {
        width: parent.width
        spacing: 16
        Row {
            id: bar
            objectName: "reviewBar"
            width: parent.width
            height: 39
            spacing: 4
            readonly property real available: Math.max(0, width - 8)
            Repeater {
                model: card.model ? card.model.reviewMetrics : []
                delegate: Rectangle {
                    required property var modelData
                    width: bar.available * modelData.ratio
                    height: 39
                    radius: 4
                    border.width: 1
                    border.color: card.baseColor(modelData)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: card.faded(card.baseColor(modelData), 0.5) }
                        GradientStop { position: 1; color: card.baseColor(modelData) }
                    }
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 28
            Repeater {
                model: card.model ? card.model.reviewMetrics : []
                delegate: Column {
                    required property var modelData
                    spacing: 2
                    Row {
                        spacing: 4
                        Rectangle {
                            width: 10.667
                            height: 8
                            radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property color base: modelData.id === "neutral" ? Theme.targetsTrackFill
                                                                                     : card.metricColors[modelData.id]
                            color: card.faded(base, 0.4)
                            border.width: 1.25
                            border.color: modelData.id === "neutral" ? Theme.targetsTrackBorder : base
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.label
                            font.family: "Figtree"
                            font.pixelSize: 10
                            color: Theme.textSecondary
                        }
                    }
                    Text {
                        visible: modelData.showsDuration
                        leftPadding: 14
                        textFormat: Text.PlainText
                        text: modelData.durationText
                        font.family: "Figtree"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }
}
