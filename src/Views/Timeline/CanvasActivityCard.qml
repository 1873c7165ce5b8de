import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Ombrix.Components

// One block of the day canvas: a tinted card of exactly `height` with an
// accent bar in the category colour, the title, the time range, the app or
// site icon and the backup marker; a failed card has a dashed red border, a
// failure count and the retry status. The card lays out and binds only: the
// rules (compact, text shown, padding, title) come from the canvas model.
PressScaleButton {
    id: card
    // The button's text (its accessible name) is the title.
    property alias displayTitle: card.text
    property string timeText
    property bool isFailed: false
    property bool isSelected: false
    property bool isSystemCategory: false
    property bool isBackupGenerated: false
    property bool showsText: true
    property bool showsIcon: false
    property bool compact: false
    property real contentVerticalPadding: 6
    property string statusLine
    property color accentColor: "#4F80EB"
    property string faviconPrimaryRaw
    property string faviconSecondaryRaw
    property string faviconPrimaryHost
    property string faviconSecondaryHost
    property real fontSize: 16
    property int fontWeight: Font.Normal
    property real secondaryFontSize: 13
    property real iconLeadingInset: 16
    property real iconTextSpacing: 6
    property real faviconSize: 18
    property real faviconVerticalOffset: 0
    property real hoverScale: 1.005

    readonly property color failureRed: Qt.rgba(1.0, 0.16, 0.11, 1)
    readonly property bool isHovering: hover.hovered

    pressedScale: 0.992
    response: 0.3
    dampingFraction: 0.6
    leftPadding: 6
    rightPadding: 6
    hoverEnabled: true
    transformOrigin: Item.Center
    scale: isHovering && !Motion.reduceMotion ? hoverScale : 1
    Behavior on scale { OmbrixSpring { response: 0.24; dampingFraction: 0.82 } }

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    // The marker of a card written by the backup model, with its explanation on hover.
    Component {
        id: backupMarker
        Rectangle {
            width: 14; height: 14; radius: 7
            color: Theme.chipFill
            border.width: 0.75; border.color: Theme.chipBorder
            Text {
                anchors.centerIn: parent
                text: "!"
                font.family: "Figtree"; font.pixelSize: 9; font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            HoverHandler { id: markerHover }
            ToolTip.visible: markerHover.hovered
            ToolTip.text: qsTr("This card fell back to a lower-quality Gemini model due to rate limiting, so output quality may be lower.")
        }
    }

    contentItem: Item {
        id: block

        // The hover shadows are built on first hover only: a day has many cards.
        Loader {
            anchors.fill: parent
            active: card.isHovering || item !== null
            opacity: card.isHovering ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
            sourceComponent: Item {
                SoftShadow {
                    anchors.fill: parent; anchors.margins: -margin
                    cornerRadius: 2; blur: 1; offsetY: 1
                    color: Qt.rgba(0, 0, 0, 0.08)
                }
                SoftShadow {
                    anchors.fill: parent; anchors.margins: -margin
                    cornerRadius: 2; blur: 2; offsetY: 2
                    color: Qt.rgba(0, 0, 0, 0.06)
                }
            }
        }
        Rectangle { anchors.fill: parent; radius: 2; color: Theme.panelSolid }
        Rectangle { anchors.fill: parent; radius: 2; color: card.isFailed ? Theme.cardFailedFill : Theme.cardFill }
        InnerGlow {
            anchors.fill: parent
            visible: !card.isFailed
            color: Theme.cardInnerGlow
            cornerRadius: 2
            radius: 3
        }
        Rectangle {
            anchors.fill: parent; anchors.margins: 0.25
            visible: !card.isFailed
            radius: 2; color: "transparent"
            border.width: 0.25; border.color: Theme.cardBorder
        }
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
        // The accent bar: leading corners rounded, trailing ones square.
        Item {
            width: 6; height: parent.height
            visible: !card.isFailed
            Rectangle { anchors.fill: parent; radius: 2; color: card.accentColor }
            Rectangle { x: 3; width: 3; height: parent.height; color: card.accentColor }
        }
        Rectangle {
            objectName: "selectionRing"
            anchors.fill: parent
            radius: 2; color: "transparent"
            border.width: 1.5
            border.color: card.isSystemCategory ? card.failureRed : card.accentColor
            opacity: card.isSelected ? 1 : 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 2; color: "transparent"
            border.width: 1; border.color: Qt.rgba(0, 0, 0, 0.08)
            opacity: card.isHovering ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        }

        Item {
            id: content
            visible: card.showsText
            clip: true
            x: card.iconLeadingInset
            y: card.contentVerticalPadding
            width: Math.max(0, parent.width - card.iconLeadingInset - 10)
            height: Math.max(0, parent.height - 2 * card.contentVerticalPadding)

            // Failed look: title and time, then the retry status (built
            // for failed cards only).
            Loader {
                active: card.isFailed
                visible: active
                width: parent.width
                anchors.verticalCenter: card.compact ? parent.verticalCenter : undefined
                sourceComponent: Column {
                    spacing: 4
                    Item {
                        id: failedTitleRow
                        width: parent.width
                        height: Math.max(failedTitle.implicitHeight, failedTime.implicitHeight)
                        Text {
                            id: failedTitle
                            textFormat: Text.PlainText
                            width: parent.width - failedTime.implicitWidth - 8
                            text: card.displayTitle
                            font.family: "Figtree"; font.pixelSize: card.fontSize; font.weight: card.fontWeight
                            color: Theme.cardTitle
                            elide: Text.ElideRight
                        }
                        Text {
                            id: failedTime
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            text: card.timeText
                            font.family: "Figtree"; font.pixelSize: card.secondaryFontSize; font.weight: Font.Medium
                            color: Theme.cardTime
                        }
                    }
                    // The retry status only where it fits whole under the
                    // title: a short card shows its title alone.
                    Text {
                        objectName: "failedCardStatusLine"
                        textFormat: Text.PlainText
                        visible: card.statusLine.length > 0
                                 && failedTitleRow.height + parent.spacing + implicitHeight <= content.height + 0.5
                        width: parent.width
                        text: card.statusLine
                        font.family: "Figtree"; font.pixelSize: card.secondaryFontSize
                        color: Theme.textSecondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            // Ordinary look: icon, title, then the backup marker and the time.
            Item {
                visible: !card.isFailed
                anchors.fill: parent
                Loader {
                    active: card.showsIcon && card.showsText
                    y: (card.compact ? (parent.height - card.faviconSize) / 2 : 0) + card.faviconVerticalOffset
                    sourceComponent: FaviconImage {
                        size: card.faviconSize
                        cornerRadius: 2
                        primaryRaw: card.faviconPrimaryRaw
                        secondaryRaw: card.faviconSecondaryRaw
                        primaryHost: card.faviconPrimaryHost
                        secondaryHost: card.faviconSecondaryHost
                        backgroundColor: Theme.cardFill
                    }
                }
                Text {
                    id: title
                    objectName: "cardTitle"
                    textFormat: Text.PlainText
                    x: card.showsIcon ? card.faviconSize + card.iconTextSpacing : 0
                    width: Math.max(0, parent.width - x - trailing.width - card.iconTextSpacing)
                    height: card.compact ? Math.min(implicitHeight, parent.height) : parent.height
                    y: card.compact ? (parent.height - height) / 2 : 0
                    text: card.displayTitle
                    font.family: "Figtree"; font.pixelSize: card.fontSize; font.weight: card.fontWeight
                    color: Theme.cardTitle
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    y: card.compact ? (parent.height - height) / 2 : 0
                    spacing: 6
                    Loader {
                        active: card.isBackupGenerated
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: backupMarker
                    }
                    Text {
                        objectName: "cardTime"
                        textFormat: Text.PlainText
                        text: card.timeText
                        font.family: "Figtree"; font.pixelSize: card.secondaryFontSize; font.weight: Font.Medium
                        color: Theme.cardTime
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
