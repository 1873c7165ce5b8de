import QtQuick
import Ombrix.Components

// One line of category chips; a click mutes or unmutes a category. The edit
// button follows the chips, or stands at the end once they overflow.
Item {
    id: bar
    objectName: "categoryFilterBar"
    property var view: mainView
    readonly property var layout: view.categoryFilterBarLayout(width, measured.implicitWidth)
    height: 24

    component ChipRow: Row {
        property bool interactive: true
        leftPadding: 2
        spacing: 5
        Repeater {
            model: bar.view.categoryChips
            delegate: PressScaleButton {
                id: chip
                required property var modelData
                text: modelData.name
                enabled: parent.interactive
                Accessible.ignored: !parent.interactive
                pressScaleEnabled: false
                Accessible.checkable: true
                Accessible.checked: !modelData.isMuted
                opacity: modelData.isMuted ? 0.4 : 1
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
                onClicked: bar.view.toggleMuted(modelData.key)
                contentItem: Rectangle {
                    implicitWidth: label.implicitWidth + 10 + 10 + 16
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

    // The natural width of the chips, measured on a copy nobody sees.
    ChipRow {
        id: measured
        interactive: false
        opacity: 0
        enabled: false
        Accessible.ignored: true
    }

    Flickable {
        id: visibleRow
        width: bar.layout.visibleWidth
        height: 26
        anchors.verticalCenter: parent.verticalCenter
        contentWidth: chips.implicitWidth
        contentHeight: 26
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        ChipRow { id: chips }
    }

    Rectangle {
        visible: bar.layout.overflows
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

    CategoryEditCircleButton {
        objectName: "editCategoriesButton"
        x: visibleRow.width + 8
        anchors.verticalCenter: parent.verticalCenter
        diameter: 24
        onClicked: bar.view.requestCategoryEditor()
    }
}
