import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Ombrix.Components

// One card in a day column of the week grid: a few lines of title while not
// hovered, the whole title and status while hovered (the grid grows it to
// `expandedHeight`, which a hidden copy of the content measures and reports).
PressScaleButton {
    id: card
    property string displayTitle
    property color accentColor: "#4F80EB"
    property bool isFailed: false
    property bool isSelected: false
    property bool isHovered: false
    property bool showsIcon: false
    property bool retryActive: false
    property string statusLine
    property real contentVerticalPadding: 4
    property int maxTitleLines: 1
    property string faviconPrimaryRaw
    property string faviconSecondaryRaw
    property string faviconPrimaryHost
    property string faviconSecondaryHost
    // The height the whole content needs, paddings included; measured from
    // the first hover on (0 until then: a week has hundreds of cards).
    readonly property real expandedHeight: measure.item ? measure.item.implicitHeight + 2 * contentVerticalPadding : 0

    signal hoverChanged(bool hovering)

    readonly property color failureRed: Qt.rgba(1.0, 0.16, 0.11, 1)
    readonly property bool showsRetryStatus: isFailed && statusLine.length > 0
    readonly property color fillColor: Qt.rgba(accentColor.r, accentColor.g, accentColor.b, Theme.weekCardFillOpacity)

    text: displayTitle
    pressedScale: 0.992
    response: 0.3
    dampingFraction: 0.6
    hoverEnabled: true
    transformOrigin: Item.Center
    scale: hover.hovered && !Motion.reduceMotion ? 1.01 : 1
    Behavior on scale { OmbrixSpring { response: 0.24; dampingFraction: 0.82 } }
    z: isHovered ? 10 : (isSelected ? 2 : 0)

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: card.hoverChanged(hovered)
    }

    // The hidden copy that measures the expanded content at the card's width.
    // Built when the pointer first comes over the card, ahead of the grid's
    // hover, which grows the card to what it measured.
    Loader {
        id: measure
        active: hover.hovered || item !== null
        visible: false
        x: 9 + (card.showsIcon ? 16 : 0)
        width: Math.max(0, card.width - 9 - 6 - (card.showsIcon ? 16 : 0))
        sourceComponent: Column {
            spacing: 2
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: card.displayTitle
                font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                visible: card.showsRetryStatus
                width: parent.width
                text: card.statusLine
                font.family: "Figtree"; font.pixelSize: 9
                wrapMode: Text.Wrap
            }
        }
    }

    contentItem: Item {
        id: block
        // The hover shadows are built on first hover only: a week has hundreds of cards.
        Loader {
            anchors.fill: parent
            active: card.isHovered || item !== null
            opacity: card.isHovered ? 1 : 0
            sourceComponent: Item {
                SoftShadow {
                    anchors.fill: parent; anchors.margins: -margin
                    cornerRadius: 2; blur: 4; offsetY: 2
                    color: Qt.rgba(0, 0, 0, 0.06)
                }
                SoftShadow {
                    anchors.fill: parent; anchors.margins: -margin
                    cornerRadius: 2; blur: 8; offsetY: 4
                    color: Qt.rgba(0, 0, 0, 0.05)
                }
            }
        }
        // The tinted fill over the panel's colour, worked out once here
        // rather than painted as two layers (a week draws hundreds of cards).
        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Qt.tint(Theme.panelSolid, card.isFailed ? Theme.cardFailedFill : card.fillColor)
            border.width: card.isFailed ? 0 : (card.isSelected ? 1 : 0.5)
            border.color: card.accentColor
        }
        // The dashed border of a failed card, built for failed cards only.
        Loader {
            anchors.fill: parent
            active: card.isFailed
            sourceComponent: Shape {
                ShapePath {
                    strokeColor: card.failureRed
                    strokeWidth: 0.5
                    fillColor: "transparent"
                    strokeStyle: ShapePath.DashLine
                    dashPattern: [5, 5]
                    startX: 0.25; startY: 0.25
                    PathLine { x: block.width - 0.25; y: 0.25 }
                    PathLine { x: block.width - 0.25; y: block.height - 0.25 }
                    PathLine { x: 0.25; y: block.height - 0.25 }
                    PathLine { x: 0.25; y: 0.25 }
                }
            }
        }
        Item {
            width: 5; height: parent.height
            visible: !card.isFailed
            Rectangle { anchors.fill: parent; radius: 2; color: card.accentColor }
            Rectangle { x: 2.5; width: 2.5; height: parent.height; color: card.accentColor }
        }
        Rectangle {
            anchors.fill: parent
            radius: 2; color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.1)
            opacity: card.isHovered ? 1 : 0
        }

        Row {
            x: 9
            y: card.contentVerticalPadding
            width: Math.max(0, parent.width - 9 - 6)
            height: Math.max(0, parent.height - 2 * card.contentVerticalPadding)
            spacing: 4
            clip: true
            FaviconImage {
                id: icon
                visible: card.showsIcon
                size: 12
                cornerRadius: 2
                primaryRaw: card.faviconPrimaryRaw
                secondaryRaw: card.faviconSecondaryRaw
                primaryHost: card.faviconPrimaryHost
                secondaryHost: card.faviconSecondaryHost
                backgroundColor: card.isFailed ? Theme.cardFailedFill : card.fillColor
            }
            Column {
                width: parent.width - (card.showsIcon ? icon.width + parent.spacing : 0)
                spacing: 2
                Text {
                    objectName: "weekCardTitle"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: card.displayTitle
                    font.family: "Figtree"; font.pixelSize: 10; font.weight: Font.DemiBold
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: card.isHovered ? 1000 : Math.max(1, card.maxTitleLines)
                }
                // The retry status, built only for a failed card that has one.
                Loader {
                    active: card.showsRetryStatus
                    visible: active
                    width: parent.width
                    sourceComponent: Row {
                        spacing: 4
                        BusyIndicator {
                            visible: card.retryActive
                            width: 8; height: 8
                            running: visible
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width - (card.retryActive ? 12 : 0)
                            text: card.statusLine
                            font.family: "Figtree"; font.pixelSize: 9
                            color: Theme.cardTime
                            wrapMode: card.isHovered ? Text.Wrap : Text.NoWrap
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
