import QtQuick
import Ombrix.Components

// One goal of yesterday against what happened (388 wide; 236 high for
// focus, 123 for distraction): the two lines, the tilted result badge, the
// progress bar from the goal's badge and, for focus, the breakdown of the
// first four categories.
Item {
    id: card
    property string kind: "focus"
    // title, subtitle, succeeded, badge, ratio, categories (see DayGoalFlowModel).
    property var review: ({})
    readonly property bool isFocus: kind === "focus"
    readonly property color accent: isFocus ? Theme.sheetFocusHeader : Theme.sheetDistractionHeader

    width: 388
    height: isFocus ? 236 : 123
    Accessible.role: Accessible.Grouping
    Accessible.name: (review.title || "") + ", " + (review.subtitle || "")

    SoftShadow {
        anchors.fill: parent
        anchors.margins: -margin
        color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, Theme.isDark ? 0.35 : 0.5)
        cornerRadius: 8
        blur: 10
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.sheetCardFill
        border.color: Theme.sheetCardBorder
        border.width: 1
    }

    Column {
        x: 24
        y: 18
        width: parent.width - 48
        spacing: 12

        Item {
            width: parent.width
            height: Math.max(lines.implicitHeight, 30)
            Column {
                id: lines
                width: parent.width - badge.width - 12
                spacing: 3
                Text {
                    objectName: card.kind + "ReviewTitle"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.review.title || ""
                    font.family: "Figtree"
                    font.pixelSize: 15
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
                Text {
                    objectName: card.kind + "ReviewSubtitle"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.review.subtitle || ""
                    font.family: "Figtree"
                    font.pixelSize: 15
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: badge
                anchors.right: parent.right
                anchors.top: parent.top
                width: badgeText.implicitWidth + 30
                height: 30
                radius: 15
                rotation: 7.5
                color: card.review.succeeded ? "#F1FFE3" : "#FFF0F0"
                border.color: "white"
                border.width: 0.5
                Text {
                    id: badgeText
                    objectName: card.kind + "ReviewBadge"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: card.review.badge || ""
                    font.family: "Figtree"
                    font.pixelSize: 10
                    font.weight: Font.Black
                    color: card.review.succeeded ? "#4AB43F" : "#FA8282"
                }
            }
        }

        Row {
            width: parent.width
            height: 36
            spacing: 8
            layoutDirection: card.isFocus ? Qt.LeftToRight : Qt.RightToLeft
            GoalIconBubble {
                kind: card.kind
                outline: card.accent
                outlineWidth: 1
            }
            Item {
                width: parent.width - 44
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: Theme.targetsTrackFill
                }
                Rectangle {
                    objectName: card.kind + "ReviewFill"
                    width: Math.max(parent.width * (card.review.ratio || 0), 0)
                    height: 8
                    radius: 4
                    anchors.verticalCenter: parent.verticalCenter
                    x: card.isFocus ? 0 : parent.width - width
                    color: card.accent
                }
            }
        }

        // The breakdown, focus only.
        Rectangle {
            visible: card.isFocus
            width: parent.width
            height: 92
            radius: 4
            color: Theme.sheetInnerBoxFill
            border.color: Theme.sheetInnerBoxBorder
            border.width: 1
            readonly property var categories: card.review.categories || []

            Text {
                visible: parent.categories.length === 0
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: qsTr("No focus categories tracked")
                font.family: "Figtree"
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Column {
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 7
                Repeater {
                    model: parent.parent.categories
                    delegate: Row {
                        spacing: 9
                        height: 11
                        Text {
                            width: 74
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: modelData.name
                            font.family: "Figtree"
                            font.pixelSize: 12
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: modelData.barWidth
                            height: 6
                            radius: 3
                            color: modelData.color
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: modelData.durationText
                            font.family: "Figtree"
                            font.pixelSize: 8
                            color: Theme.textPrimary
                        }
                    }
                }
            }
        }
    }
}
