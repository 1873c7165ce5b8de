import QtQuick
import Ombrix.Components

// One line of category chips; a click mutes or unmutes a category. The edit
// button follows the chips, or stands at the end once they overflow; then the
// row scrolls (the wheel, or the keyboard focus moving to a chip out of view).
Item {
    id: bar
    objectName: "categoryFilterBar"
    property var view: mainView
    readonly property var layout: view.categoryFilterBarLayout(width, view.categoryChipRowWidth)
    // The chip with the keyboard focus, whose ring the bar draws unclipped.
    property Item focusedChip: null
    height: 24

    // Scrolls the visible row so that a chip and its focus ring show whole.
    function reveal(chip) {
        visibleRow.contentX = view.filterChipRevealScrollX(chip.x, chip.width, 4, visibleRow.contentX,
                                                           visibleRow.width, view.categoryChipRowWidth)
    }

    // Only the chips in view, and a view's width to either side, are built
    // (the row may hold a thousand), with the focused one wherever it is;
    // the row's width and each chip's place come from the view.
    function buildChipsInView() {
        view.showCategoryChipsBetween(visibleRow.contentX - visibleRow.width, visibleRow.contentX + 2 * visibleRow.width,
                                      focusedChip ? focusedChip.modelData.id : "")
    }
    onFocusedChipChanged: Qt.callLater(buildChipsInView)

    // Tab and Backtab go on from a chip to the one beside it, even when the
    // wheel has scrolled the row so far that only the focused chip is built:
    // the row scrolls to the neighbour, which is then built and focused.
    // False at either end of the row, where the keys go on to the next control.
    function focusChipBeside(chip, step) {
        const beside = view.categoryChipBeside(chip.modelData.id, step)
        if (beside.id === undefined)
            return false
        visibleRow.contentX = view.filterChipRevealScrollX(beside.x, beside.width, 4, visibleRow.contentX,
                                                           visibleRow.width, view.categoryChipRowWidth)
        buildChipsInView()
        for (let i = 0; i < chipRepeater.count; ++i) {
            const item = chipRepeater.itemAt(i)
            if (item && item.modelData.id === beside.id) {
                item.forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return true
            }
        }
        return false
    }
    Component.onCompleted: buildChipsInView()

    // The row is one group in the accessibility tree, its chips inside.
    Flickable {
        id: visibleRow
        objectName: "categoryFilterRow"
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTr("Category filter")
        width: bar.layout.visibleWidth
        height: 26
        anchors.verticalCenter: parent.verticalCenter
        contentWidth: bar.view.categoryChipRowWidth
        contentHeight: 26
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A narrower bar (a resized window) keeps the focused chip in view.
        onWidthChanged: {
            if (bar.focusedChip)
                bar.reveal(bar.focusedChip)
            bar.buildChipsInView()
        }
        onContentXChanged: bar.buildChipsInView()
        Item {
            id: chips
            implicitWidth: bar.view.categoryChipRowWidth
            height: 26
            Repeater {
                id: chipRepeater
                model: bar.view.categoryChipsInView
                delegate: PressScaleButton {
                    id: chip
                    required property var modelData
                    // Only a chip that shows whole (or has the focus, which brings it
                    // into view) is in the accessibility tree: the others lie under
                    // the row's edge or the edit button until the row scrolls.
                    readonly property bool showsWhole: bar.view.filterChipShowsWhole(x, width, visibleRow.contentX, visibleRow.width)
                    objectName: "filterChip_" + modelData.name
                    x: modelData.x
                    width: modelData.width // placed and sized by the view: one rule for both
                    text: modelData.name
                    Accessible.ignored: !showsWhole && !activeFocus
                    pressScaleEnabled: false
                    // Checked while shown (see PressScaleButton).
                    checked: !modelData.isMuted
                    opacity: modelData.isMuted ? 0.4 : 1
                    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                    onClicked: bar.view.toggleMuted(modelData.key)
                    Keys.onTabPressed: event => { event.accepted = bar.focusChipBeside(chip, 1) }
                    Keys.onBacktabPressed: event => { event.accepted = bar.focusChipBeside(chip, -1) }
                    onActiveFocusChanged: {
                        if (activeFocus) {
                            bar.focusedChip = chip
                            bar.reveal(chip)
                        } else if (bar.focusedChip === chip) {
                            bar.focusedChip = null
                        }
                    }
                    contentItem: Rectangle {
                        implicitHeight: 26
                        radius: 6
                        color: Theme.chipFill
                        border.color: Theme.chipBorder
                        border.width: 0.5
                        Rectangle {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: chip.modelData.color
                        }
                        Text {
                            id: label
                            textFormat: Text.PlainText
                            x: 28
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData.name
                            font.family: "Figtree"
                            font.weight: Font.Medium
                            font.pixelSize: 13
                            color: Theme.chipText
                        }
                    }
                }
            }
        }
    }

    // The mouse wheel and the trackpad scroll the row, a vertical turn too;
    // clicks go through to the chips.
    MouseArea {
        anchors.fill: visibleRow
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            visibleRow.contentX = bar.view.filterRowWheelScrollX(visibleRow.contentX, wheel.pixelDelta, wheel.angleDelta,
                                                                visibleRow.width, bar.view.categoryChipRowWidth)
        }
    }

    Rectangle {
        visible: bar.view.filterRowFadeShown(bar.layout.overflows, visibleRow.contentX, visibleRow.width, bar.view.categoryChipRowWidth)
        x: visibleRow.width - width
        width: 40
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.panelSolid }
        }
    }

    // The focused chip's ring, whole: the row clips its own copy at its edges.
    FocusRing {
        objectName: "categoryFilterFocusRing"
        control: bar.focusedChip
        x: visibleRow.x + (control ? control.x : 0) - visibleRow.contentX - gap - border.width
        y: visibleRow.y + (control ? control.y : 0) - gap - border.width
    }

    CategoryEditCircleButton {
        objectName: "editCategoriesButton"
        x: visibleRow.width + 8
        anchors.verticalCenter: parent.verticalCenter
        diameter: 24
        onClicked: bar.view.requestCategoryEditor()
    }
}
