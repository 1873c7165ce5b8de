import QtQuick
import Ombrix.Components

// The surface of the day panel's small cards: fill, inner glow, a hairline
// border and a soft shadow, on 8-point corners.
Item {
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: -1
        radius: 8
        color: Theme.summaryCardShadow
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.summaryCardFill
    }
    InnerGlow {
        anchors.fill: parent
        color: Theme.summaryCardInnerGlow
        cornerRadius: 8
        radius: 3
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.color: Theme.summaryCardBorder
        border.width: 0.5
    }
}
