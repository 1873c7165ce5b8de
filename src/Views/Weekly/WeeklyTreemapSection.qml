import QtQuick
import Ombrix.Components

// The "Most used per category" card: each category of the week a rectangle
// sized by its time, holding one tile per application or site. Tiles too
// small to show everything bring up a hover card with the details. The
// layout, the folding of small tiles and every size rule come from `model`.
Rectangle {
    id: root
    property var model
    property bool dark: Theme.isDark
    // The tile under the pointer: {tile, frame} in the content's coordinates, or null.
    property var hoveredLeaf: null
    readonly property var palette: model ? model.palette(dark)
                                         : ({ title: "transparent", text: "transparent", cardFill: "transparent",
                                              cardBorder: "transparent", tooltipFill: "transparent", shadow: "transparent" })
    readonly property real contentWidth: model ? model.treemapContentWidth(width) : 797
    readonly property var treemap: model ? (model.revision, model.treemap(contentWidth, 400, dark))
                                         : ({ title: "", categories: [] })
    objectName: "weeklyTreemapSection"
    implicitHeight: 549
    radius: 4
    color: palette.cardFill
    clip: true

    function reportHover(state) { root.hoveredLeaf = state }

    Text {
        x: 40
        y: 34
        width: root.width - 80
        text: root.treemap.title
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
        elide: Text.ElideRight
        font.family: "Instrument Serif"
        font.pixelSize: 20
        color: root.palette.title
    }

    Item {
        id: content
        objectName: "weeklyTreemapContent"
        x: 40
        y: 86
        width: root.contentWidth
        height: 400

        Repeater {
            model: root.treemap.categories
            delegate: Rectangle {
                id: card
                required property var modelData
                objectName: "weeklyTreemapCategory_" + modelData.id
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                radius: 4
                color: modelData.shellFill
                border.color: modelData.shellBorder
                border.width: 0.75
                clip: true

                TextMetrics { id: nameMetrics; font.family: "Figtree"; font.pixelSize: 12; text: card.modelData.name }
                TextMetrics { id: durationMetrics; font.family: "Figtree"; font.pixelSize: 12; text: card.modelData.duration }
                // 0 name and time side by side, 1 stacked, 2 the name alone.
                readonly property int arrangement: root.model
                    ? root.model.treemapHeaderArrangement(width - 20, nameMetrics.advanceWidth, durationMetrics.advanceWidth) : 0
                readonly property real lineHeight: Math.ceil(nameMetrics.height)
                readonly property real headerHeight: arrangement === 1 ? 2 * lineHeight : lineHeight

                Text {
                    x: 10
                    y: 8
                    width: card.arrangement === 0 ? Math.min(implicitWidth, card.width - 20) : card.width - 20
                    height: card.lineHeight
                    text: card.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    font.family: "Figtree"
                    font.pixelSize: 12
                    color: card.modelData.headerText
                }
                Text {
                    visible: card.arrangement !== 2
                    x: card.arrangement === 0 ? card.width - 10 - width : 10
                    y: card.arrangement === 0 ? 8 : 8 + card.lineHeight
                    text: card.modelData.duration
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 12
                    color: card.modelData.headerText
                }

                // The tiles below the header, 10 points in from the card's other edges.
                Item {
                    id: tileArea
                    x: 8
                    y: 8 + card.headerHeight + 8
                    width: Math.max(0, card.width - 16)
                    height: Math.max(0, card.height - y - 8)
                    Repeater {
                        model: root.model && tileArea.height > 0
                               ? (root.model.revision, root.model.treemapTiles(card.modelData.index, tileArea.width,
                                                                              tileArea.height, root.dark))
                               : []
                        delegate: WeeklyTreemapTile {
                            required property var modelData
                            tile: modelData
                            palette: root.palette
                            onHoverReported: function (hovering) {
                                // Leaving a tile clears the card; a leave that Qt delivers
                                // after the next tile's enter does not clear that tile's.
                                if (!hovering) {
                                    if (!root.hoveredLeaf || root.hoveredLeaf.tile.id === modelData.id)
                                        root.reportHover(null)
                                }
                                else if (!modelData.placeholder && modelData.presentation !== "full")
                                    root.reportHover({ tile: modelData,
                                                       frame: mapToItem(content, 0, 0, width, height) })
                            }
                        }
                    }
                }
            }
        }

        // The hover card, above the tile (below when there is no room), fading and scaling in.
        Item {
            id: hoverCard
            objectName: "weeklyTreemapHoverCard"
            readonly property var shown: root.hoveredLeaf
            property var last: null
            onShownChanged: if (shown) last = shown
            readonly property point origin: last && root.model
                ? root.model.treemapHoverOrigin(last.frame, content.width, content.height) : Qt.point(0, 0)
            x: origin.x
            y: origin.y
            z: 10
            width: 176
            height: 92
            enabled: false
            opacity: shown ? 1 : 0
            scale: shown ? 1 : 0.96
            visible: opacity > 0 && last !== null
            Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
            Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.bottomMargin: -6
                radius: 10
                color: root.palette.shadow
                opacity: 0.8
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: root.palette.tooltipFill
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: hoverCard.last ? hoverCard.last.tile.shellFill : "transparent"
                    opacity: 0.85
                }
            }
            Column {
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                Text {
                    width: parent.width
                    text: hoverCard.last ? hoverCard.last.tile.name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: "Instrument Serif"
                    font.pixelSize: 17
                    color: root.palette.text
                }
                Text {
                    width: parent.width
                    text: hoverCard.last ? hoverCard.last.tile.duration : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Figtree"
                    font.pixelSize: 12
                    color: root.palette.text
                }
                WeeklyTreemapBadge {
                    visible: !!hoverCard.last && !!hoverCard.last.tile.change
                    change: hoverCard.last ? hoverCard.last.tile.change : null
                    fontSize: 12
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: hoverCard.last ? hoverCard.last.tile.shellBorder : "transparent"
                opacity: 0.95
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.color: root.palette.cardBorder
        border.width: 1
    }
}
