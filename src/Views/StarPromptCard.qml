import QtQuick
import Ombrix.Components

// The card that asks for a star on the project's repository, drawn in the
// window's appearance.
Rectangle {
    id: card
    property string message
    property string actionTitle
    property string outcome
    signal starRequested()
    signal dismissRequested()

    width: 320
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight
    z: 10
    radius: 12
    color: Theme.panelSolid
    border.color: Theme.popoverBorder
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: qsTr("Enjoying Ombrix?")

    SoftShadow {
        z: -1
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.12)
        cornerRadius: 12
        blur: 12
        offsetY: 6
    }

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        Text {
            textFormat: Text.PlainText
            text: qsTr("Enjoying Ombrix?")
            font.family: "Figtree"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.message
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            wrapMode: Text.WordWrap
            visible: card.outcome !== ""
            text: card.outcome
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Row {
            spacing: 8
            SurfaceButton {
                id: starButton
                text: card.actionTitle
                fillColor: Theme.primaryButtonFill
                foregroundColor: Theme.primaryButtonText
                cornerRadius: 8
                horizontalPadding: 14
                verticalPadding: 8
                showOverlayStroke: true
                onActivated: card.starRequested()
                Text {
                    textFormat: Text.PlainText
                    text: card.actionTitle
                    font.family: "Figtree"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: starButton.labelColor
                }
            }
            SurfaceButton {
                id: notNowButton
                text: qsTr("Not now")
                fillColor: Theme.secondaryButtonFill
                foregroundColor: Theme.secondaryButtonText
                borderColor: Theme.secondaryButtonBorder
                cornerRadius: 8
                horizontalPadding: 14
                verticalPadding: 8
                showShadow: false
                onActivated: card.dismissRequested()
                Text {
                    textFormat: Text.PlainText
                    text: qsTr("Not now")
                    font.family: "Figtree"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: notNowButton.labelColor
                }
            }
        }
    }
}
