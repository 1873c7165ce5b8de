import QtQuick
import Ombrix.Components

// The status card over today's recording projection window on the day
// canvas: the spinner and "Generating your next card" while recording runs
// (clicks pass through to the cards beneath), otherwise a sentence inviting a
// click that resumes or starts recording.
Item {
    id: root
    // "active", "paused" or "stopped".
    property string mode: "active"
    signal tapped()

    readonly property bool isActive: mode === "active"
    readonly property string message: mode === "paused"
        ? qsTr("Ombrix is paused. Click 'Resume' to generate new activity cards.")
        : qsTr("Ombrix isn't recording. Click 'Resume' to generate new activity cards.")

    Accessible.role: isActive ? Accessible.StaticText : Accessible.Button
    Accessible.name: isActive ? qsTr("Generating your next card") : message
    Accessible.onPressAction: if (!isActive) root.tapped()
    // A button (reached with Tab) only while it resumes or starts recording.
    activeFocusOnTab: !isActive
    Keys.onSpacePressed: if (!isActive) root.tapped()
    Keys.onReturnPressed: if (!isActive) root.tapped()
    FocusRing { shown: root.activeFocus; cornerRadius: 3 }

    ThemeFill { anchors.fill: parent; radius: 3; fill: ({ kind: "solid", color: Theme.panelSolid }) }
    ThemeFill { anchors.fill: parent; radius: 3; fill: root.isActive ? Theme.generatingGradient : Theme.pausedCardGradient }
    Rectangle {
        anchors.fill: parent; anchors.margins: 0.375
        visible: !root.isActive
        radius: 3; color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(Theme.cardBorder.r, Theme.cardBorder.g, Theme.cardBorder.b, 0.6)
    }

    Row {
        objectName: "generatingContent"
        visible: root.isActive && root.height >= 24
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ThinkingSpinner {
            anchors.verticalCenter: parent.verticalCenter
            configuration: "statusCard"
            visualScale: 0.5
            visible: parent.visible
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Generating your next card")
            font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold
            lineHeight: 12 + 2.4; lineHeightMode: Text.FixedHeight
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Row {
        objectName: "statusContent"
        visible: !root.isActive
        x: 12
        width: root.width - 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        SymbolImage {
            id: statusSymbol
            anchors.verticalCenter: parent.verticalCenter
            name: root.mode === "paused" ? "pause.fill" : "play.fill"
            size: 11
            color: Theme.pausedCardText
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - statusSymbol.width - parent.spacing
            text: root.message
            font.family: "Figtree"; font.pixelSize: 12
            lineHeight: 12 + 2.4; lineHeightMode: Text.FixedHeight
            color: Theme.pausedCardText
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // The generating card takes no clicks: they reach the card beneath.
    MouseArea {
        anchors.fill: parent
        enabled: !root.isActive
        visible: enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
