import QtQuick
import QtQuick.Controls
import Ombrix.Components

// One stand-up card: its title, its bullets in a list that scrolls past its
// height, "Add item", and on the tasks card the blockers. Each bullet is a
// wrapping text field with a drag handle. Return adds a row after the
// current one, Backspace in a blank row removes it, dragging a handle over
// another row (or below the rows) moves it there at once. Every change goes
// to the page model; the rules live there.
Item {
    id: card
    property var model
    property string section: "highlights"
    property string title
    property var listModel: null
    // "standalone", "joinedLeading" (the left card of a pair), "joinedTrailing".
    property string seamMode: "standalone"
    property real layoutScale: 1.1
    readonly property real s: layoutScale
    readonly property var cardStyle: model ? model.bulletCardStyle(section) : ({})
    readonly property bool showsBlockers: cardStyle.showsBlockers === true
    readonly property real cornerRadius: 12
    // The row that takes the keyboard focus when it is built (a new row).
    property string focusId: ""
    implicitHeight: Math.max(upper.height + addBox.height + (blockers.item ? blockers.item.implicitHeight : 0),
                             Math.max(394 * s, 180))

    function addRow(afterId) {
        card.focusId = ""
        card.focusId = card.model.insertBulletAfter(card.section, afterId)
    }
    // Scrolls (eased) so that the row lies at the bottom edge of the list.
    function scrollToRow(row) {
        rows.forceLayout()
        const bottom = rows.y + row.y + row.height + list.bottomInset
        scrollAnimation.to = Math.max(0, Math.min(bottom - list.height, list.contentHeight - list.height))
        scrollAnimation.restart()
    }

    // The row being dragged travels with the pointer as this small item;
    // it lives outside the list so that the moves do not move it too.
    Item {
        id: dragProxy
        property string itemId: ""
        width: 1
        height: 1
        Drag.keys: [card.section]
        Drag.hotSpot.x: 0
        Drag.hotSpot.y: 0
        function follow(scenePosition) {
            const p = card.mapFromItem(null, scenePosition.x, scenePosition.y)
            x = p.x
            y = p.y
        }
        function begin(id, scenePosition) {
            itemId = id
            follow(scenePosition)
            Drag.active = true
        }
        function end() {
            if (Drag.active)
                Drag.drop()
            Drag.active = false
        }
    }

    // The card: a gradient with curved outer corners and a straight seam
    // where it meets its neighbour.
    SoftShadow {
        anchors.fill: parent
        anchors.margins: -margin
        cornerRadius: card.cornerRadius
        color: Theme.isDark ? Qt.rgba(0, 0, 0, 0.1) : Theme.standupShadowColor
        blur: 8
        offsetY: 4
    }
    Item {
        id: shape
        anchors.fill: parent
        clip: true
        // The seam side's corners lie outside the clip.
        readonly property real seamLeft: card.seamMode === "joinedTrailing" ? card.cornerRadius : 0
        readonly property real seamRight: card.seamMode === "joinedLeading" ? card.cornerRadius : 0
        ThemeFill {
            x: -shape.seamLeft
            width: shape.width + shape.seamLeft + shape.seamRight
            height: shape.height
            radius: card.cornerRadius
            fill: Theme.standupCardGradient
        }
        Rectangle {
            x: -shape.seamLeft
            width: shape.width + shape.seamLeft + shape.seamRight
            height: shape.height
            radius: card.cornerRadius
            color: "transparent"
            border.width: 0.75
            border.color: Theme.isDark ? Theme.standupCardBorder : Theme.standupStrokeColor
        }
        Rectangle {
            visible: shape.seamLeft > 0 || shape.seamRight > 0
            x: shape.seamLeft > 0 ? 0 : shape.width - width
            width: 0.75
            height: shape.height
            color: Theme.isDark ? Theme.standupCardBorder : Theme.standupStrokeColor
        }
    }

    Item {
        id: content
        anchors.fill: parent

        Column {
            id: upper
            width: parent.width
            topPadding: 26 * card.s
            leftPadding: 26 * card.s
            rightPadding: 26 * card.s
            spacing: 18 * card.s
            Text {
                objectName: "bulletCardTitle_" + card.section
                width: parent.width - parent.leftPadding - parent.rightPadding
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: card.title
                font.family: "Instrument Serif"
                font.pixelSize: (Theme.stylePreviewAfter ? 20 : 24) * card.s
                color: Theme.isDark ? Theme.textSecondary : Theme.standupHeadingColor
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // The list area: the rows, and below them a drop target that
            // moves the dragged row to the end.
            Item {
                id: listArea
                width: parent.width - parent.leftPadding - parent.rightPadding
                height: Math.min(Math.max(list.contentHeight,
                                          (card.cardStyle.listMinHeight || 0) * card.s),
                                 (card.cardStyle.listViewportHeight || 0) * card.s)
                DropArea {
                    objectName: "bulletListEnd_" + card.section
                    anchors.fill: parent
                    keys: [card.section]
                    onEntered: drag => card.model.moveBulletToEnd(card.section, drag.source.itemId)
                }
                Flickable {
                    id: list
                    objectName: "bulletList_" + card.section
                    readonly property real bottomInset: 2 * card.s
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: rows.height + 4 * card.s
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height + 0.5
                    ScrollBar.vertical: ScrollBar {
                        policy: card.model && card.model.showsScrollIndicator(rowRepeater.count) ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }
                    NumberAnimation {
                        id: scrollAnimation
                        target: list
                        property: "contentY"
                        duration: 150
                        easing.type: Easing.OutQuad
                    }

                    Column {
                        id: rows
                        y: 2 * card.s
                        width: list.width
                        spacing: 10 * card.s
                        Repeater {
                            id: rowRepeater
                            model: card.listModel
                            delegate: Item {
                                id: row
                                required property string itemId
                                required property string itemText
                                required property int index
                                width: rows.width
                                height: Math.max(22 * card.s, fieldBox.height)

                                // Covers half the gap above and below, so that only
                                // the space under the last row means "to the end".
                                DropArea {
                                    anchors.fill: parent
                                    anchors.topMargin: -5 * card.s
                                    anchors.bottomMargin: -5 * card.s
                                    keys: [card.section]
                                    onEntered: drag => card.model.moveBullet(card.section, drag.source.itemId, row.itemId)
                                }

                                Item {
                                    id: handle
                                    objectName: "bulletHandle_" + card.section + "_" + row.index
                                    y: 2 * card.s
                                    width: 18 * card.s
                                    height: 18 * card.s
                                    Accessible.role: Accessible.Button
                                    Accessible.name: qsTr("Move bullet")
                                    DragHandleGlyph {
                                        anchors.centerIn: parent
                                        s: card.s
                                    }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    DragHandler {
                                        target: null
                                        grabPermissions: PointerHandler.CanTakeOverFromAnything
                                        onActiveChanged: {
                                            if (active)
                                                dragProxy.begin(row.itemId, centroid.scenePosition)
                                            else
                                                dragProxy.end()
                                        }
                                        onCentroidChanged: if (active) dragProxy.follow(centroid.scenePosition)
                                    }
                                }

                                // The text wraps and grows up to six lines, then scrolls.
                                Flickable {
                                    id: fieldBox
                                    x: handle.width + 8 * card.s
                                    width: row.width - x
                                    height: Math.min(contentHeight, 6 * fieldMetrics.lineSpacing + field.topPadding + field.bottomPadding)
                                    clip: true
                                    boundsBehavior: Flickable.StopAtBounds
                                    interactive: contentHeight > height + 0.5
                                    FontMetrics { id: fieldMetrics; font: field.font }
                                    TextArea.flickable: TextArea {
                                        id: field
                                        objectName: "bullet_" + card.section + "_" + row.index
                                        text: row.itemText
                                        textFormat: TextEdit.PlainText
                                        wrapMode: TextEdit.Wrap
                                        horizontalAlignment: TextEdit.AlignLeft
                                        font.family: "Figtree"
                                        font.pixelSize: 14 * card.s
                                        color: Theme.textPrimary
                                        selectionColor: Theme.accent
                                        background: null
                                        // No side insets (the style gives one on the left, which the
                                        // scrolling box adds again): the text starts at the field's
                                        // left edge and a line that just fits shows its last character.
                                        padding: 0
                                        leftPadding: 0
                                        rightPadding: 0
                                        topPadding: 1
                                        bottomPadding: 1
                                        Accessible.name: card.title + " " + (row.index + 1)
                                        onTextChanged: if (text !== row.itemText) card.model.setBulletText(card.section, row.itemId, text)
                                        Keys.onReturnPressed: card.addRow(row.itemId)
                                        Keys.onEnterPressed: card.addRow(row.itemId)
                                        Keys.onPressed: event => {
                                            if (event.key === Qt.Key_Backspace
                                                && card.model.backspaceInBullet(card.section, row.itemId, event.modifiers)) {
                                                // The row goes once the key is handled; no row keeps the focus.
                                                card.focusId = ""
                                                event.accepted = true
                                            }
                                        }
                                    }
                                }

                                // A new row (Return, "Add item") is scrolled to and takes the focus.
                                readonly property bool wantsFocus: card.focusId === row.itemId
                                function takeFocus() {
                                    field.forceActiveFocus()
                                    Qt.callLater(card.scrollToRow, row)
                                }
                                onWantsFocusChanged: if (wantsFocus) takeFocus()
                                Component.onCompleted: {
                                    // A long bullet shows its beginning.
                                    field.cursorPosition = 0
                                    fieldBox.contentY = 0
                                    if (wantsFocus)
                                        takeFocus()
                                }
                            }
                        }
                    }
                }
            }
        }

        // "Add item": a new row at the end, scrolled to and focused.
        Item {
            id: addBox
            y: upper.height
            width: parent.width
            height: addItem.height + (card.cardStyle.addItemBottomInset || 0) * card.s
            PressScaleButton {
                id: addItem
                objectName: "addItem_" + card.section
                x: (card.cardStyle.addItemLeftInset || 0) * card.s
                text: qsTr("Add item")
                pressScaleEnabled: false
                onClicked: card.addRow("")
                contentItem: Row {
                    topPadding: 6 * card.s
                    bottomPadding: 6 * card.s
                    spacing: 6 * card.s
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus"
                        size: 18 * card.s
                        color: Theme.textMuted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: addItem.text
                        font.family: "Figtree"
                        font.pixelSize: 13 * card.s
                        color: Theme.textMuted
                    }
                }
            }
        }

        // The blockers (tasks card only). In the after style they take 85 %
        // of what the card has left below "Add item", at its bottom;
        // otherwise their own height right below it.
        Item {
            id: blockersSlot
            visible: card.showsBlockers
            y: addBox.y + addBox.height
            width: parent.width
            height: visible ? Math.max(card.height - y, 0) : 0
            Loader {
                id: blockers
                active: card.showsBlockers
                width: parent.width
                height: item ? (Theme.stylePreviewAfter ? Math.max(item.implicitHeight, parent.height * 0.85) : item.implicitHeight) : 0
                y: Theme.stylePreviewAfter ? parent.height - height : 0
                sourceComponent: BlockersSection {
                    pageModel: card.model
                    s: card.s
                    // The card's own bottom corners, so that the section keeps inside its shape.
                    leftCornerRadius: card.seamMode === "joinedTrailing" ? 0 : card.cornerRadius
                    rightCornerRadius: card.seamMode === "joinedLeading" ? 0 : card.cornerRadius
                }
            }
        }
    }

    // The dotted drag handle: three rows of two dots.
    component DragHandleGlyph: Item {
        id: glyph
        property real s: 1
        width: 12 * s
        height: 12 * s
        Grid {
            anchors.centerIn: parent
            columns: 2
            spacing: 2 * glyph.s
            Repeater {
                model: 6
                Rectangle {
                    width: 2.5 * glyph.s
                    height: width
                    radius: width / 2
                    color: Theme.textMuted
                }
            }
        }
    }

    // The blockers: an editable title and a free text of one to four lines
    // that scrolls beyond, both written to the draft exactly as typed.
    component BlockersSection: Item {
        id: section
        property var pageModel
        property real s: 1
        property real leftCornerRadius: 0
        property real rightCornerRadius: 0
        readonly property real lineWidth: Math.max(s, 0.7)
        implicitHeight: Math.max(94 * s, blockersColumn.implicitHeight)
        // The fill and its border, square at the top and curved below where the card is.
        Item {
            anchors.fill: parent
            clip: true
            readonly property real r: Math.max(section.leftCornerRadius, section.rightCornerRadius)
            Rectangle {
                x: section.leftCornerRadius > 0 ? 0 : -parent.r
                y: -parent.r
                width: parent.width - x + (section.rightCornerRadius > 0 ? 0 : parent.r)
                height: parent.height + parent.r
                radius: parent.r
                color: Theme.standupBlockersFill
                border.color: Theme.standupBlockersBorder
                border.width: section.lineWidth
            }
            Rectangle {
                width: parent.width
                height: section.lineWidth
                color: Theme.standupBlockersBorder
            }
            Rectangle {
                visible: section.leftCornerRadius === 0
                width: section.lineWidth
                height: parent.height
                color: Theme.standupBlockersBorder
            }
            Rectangle {
                visible: section.rightCornerRadius === 0
                x: parent.width - width
                width: section.lineWidth
                height: parent.height
                color: Theme.standupBlockersBorder
            }
        }
        Column {
            id: blockersColumn
            x: 26 * section.s
            width: parent.width - 52 * section.s
            topPadding: 14 * section.s
            spacing: 8 * section.s
            TextField {
                id: blockersTitle
                objectName: "blockersTitle"
                width: parent.width
                text: section.pageModel ? section.pageModel.draftBlockersTitle : ""
                placeholderText: qsTr("Blockers")
                placeholderTextColor: Theme.textMuted
                font.family: "Figtree"
                font.weight: Font.Medium
                font.pixelSize: 14 * section.s
                color: Theme.isDark ? Theme.textSecondary : Theme.standupHeadingColor
                selectionColor: Theme.accent
                background: null
                padding: 0
                Accessible.name: qsTr("Blockers title")
                onTextEdited: section.pageModel.setBlockersTitle(text)
            }
            Row {
                width: parent.width
                spacing: 8 * section.s
                Item {
                    width: 18 * section.s
                    height: 18 * section.s
                    anchors.verticalCenter: parent.verticalCenter
                    DragHandleGlyph { anchors.centerIn: parent; s: section.s }
                }
                Flickable {
                    id: blockersBox
                    width: parent.width - 26 * section.s
                    height: Math.min(contentHeight, 4 * blockersMetrics.lineSpacing + blockersBody.topPadding + blockersBody.bottomPadding)
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height + 0.5
                    FontMetrics { id: blockersMetrics; font: blockersBody.font }
                    TextArea.flickable: TextArea {
                        id: blockersBody
                        objectName: "blockersBody"
                        text: section.pageModel ? section.pageModel.blockersBody : ""
                        placeholderText: qsTr("Fill in any blockers you may have")
                        placeholderTextColor: Theme.textMuted
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.family: "Figtree"
                        font.pixelSize: 14 * section.s
                        color: Theme.textPrimary
                        selectionColor: Theme.accent
                        background: null
                        // No side insets, as the bullets' fields.
                        padding: 0
                        leftPadding: 0
                        rightPadding: 0
                        topPadding: 1
                        bottomPadding: 1
                        Accessible.name: qsTr("Blockers")
                        onTextChanged: if (section.pageModel && text !== section.pageModel.blockersBody) section.pageModel.setBlockersBody(text)
                    }
                }
            }
        }
    }
}
