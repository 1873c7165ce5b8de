import QtQuick
import Ombrix.Components

// One application or site of a treemap category: its name (with an icon when
// one is known), its time and its change badge, as many of them as the tile's
// presentation allows. Reports the pointer entering and leaving it.
Rectangle {
    id: root
    property var tile: ({ id: "", name: "", duration: "", x: 0, y: 0, width: 0, height: 0, presentation: "labelOnly",
                          placeholder: false, padding: 6, spacing: 2, nameSize: 10, detailSize: 10, deltaSize: 10,
                          iconSize: 12, hasFavicon: false, faviconPrimaryRaw: "", faviconSecondaryRaw: "",
                          faviconPrimaryHost: "", faviconSecondaryHost: "", fallbackFaviconRaw: "", change: null,
                          tileFill: "transparent", tileBorder: "transparent" })
    property var palette: ({ text: "transparent" })
    signal hoverReported(bool hovering)
    objectName: "weeklyTreemapTile_" + tile.id
    readonly property bool full: tile.presentation === "full"
    readonly property bool compact: tile.presentation === "compact"
    x: tile.x
    y: tile.y
    width: tile.width
    height: tile.height
    radius: 4
    color: tile.tileFill
    border.color: tile.tileBorder
    border.width: 0.5

    HoverHandler {
        onHoveredChanged: root.hoverReported(hovered)
    }

    Column {
        visible: !root.tile.placeholder
        anchors.centerIn: parent
        width: parent.width - 2 * root.tile.padding
        spacing: root.tile.spacing

        Row {
            id: nameRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            FaviconImage {
                id: icon
                visible: root.tile.hasFavicon
                anchors.verticalCenter: parent.verticalCenter
                size: root.tile.iconSize
                cornerRadius: 2
                primaryRaw: root.tile.faviconPrimaryRaw
                secondaryRaw: root.tile.faviconSecondaryRaw
                primaryHost: root.tile.faviconPrimaryHost
                secondaryHost: root.tile.faviconSecondaryHost
                fallbackRaw: root.tile.fallbackFaviconRaw
                Accessible.ignored: true
            }
            Text {
                readonly property real room: nameRow.parent.width - (icon.visible ? icon.width + 4 : 0)
                width: Math.min(implicitWidth, Math.max(0, room))
                text: root.tile.name
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.max(1, Math.floor(root.tile.nameSize * 0.7))
                font.family: "Instrument Serif"
                font.pixelSize: root.tile.nameSize
                color: root.palette.text
            }
        }
        Text {
            visible: root.full || root.compact
            width: parent.width
            text: root.tile.duration
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, Math.floor(root.tile.detailSize * 0.85))
            font.family: "Figtree"
            font.pixelSize: root.tile.detailSize
            color: root.palette.text
        }
        WeeklyTreemapBadge {
            visible: root.full && !!root.tile.change
            anchors.horizontalCenter: parent.horizontalCenter
            change: root.tile.change || null
            fontSize: root.tile.deltaSize
        }
    }
}
