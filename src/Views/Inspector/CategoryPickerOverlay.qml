import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// The panel that moves a card to another category: the card's categories as
// dotted pills in a wrapping flow (its own first and highlighted), a divider
// and a hint whose last word opens the category editor; the checkmark in the
// corner closes it. `categories` are maps {name, color, isSelected, isDashed}
// in the order to show. It changes nothing itself: each way out is a signal.
Rectangle {
    id: overlay
    property var categories: []

    signal selected(string name)
    signal navigateToEditor()
    signal dismissed()
    // Escape closes it, as the close button in its corner does. (Its host
    // hands the keyboard to it while it shows, and back once it has gone.)
    Keys.onEscapePressed: dismissed()

    implicitHeight: column.implicitHeight + 24
    radius: 6
    // Solid: the timeline's cards must not show through its pills.
    color: Theme.adaptive(Qt.rgba(0.98, 0.96, 0.95, 1), "#424755", Theme.isDark)
    border.color: Theme.adaptive(Qt.rgba(0.91, 0.88, 0.87, 1), Theme.popoverBorder, Theme.isDark)
    border.width: 1
    clip: true

    Column {
        id: column
        x: 12; y: 12
        width: parent.width - 24
        spacing: 12

        Flow {
            objectName: "categoryPickerFlow"
            width: parent.width - 32
            spacing: 6
            // Rows 8 apart (Flow has one spacing; the rows take the rest).
            Repeater {
                model: overlay.categories
                Item {
                    id: pill
                    required property var modelData
                    width: pillRow.implicitWidth + 12
                    height: pillRow.implicitHeight + 10 + 2
                    Rectangle {
                        width: parent.width
                        height: parent.height - 2
                        radius: 6
                        gradient: pill.modelData.isSelected && !Theme.isDark ? selectedGradient : null
                        color: pill.modelData.isSelected ? Qt.rgba(226 / 255, 160 / 255, 121 / 255, 0.4)
                                                         : Theme.adaptive(Qt.rgba(1, 1, 1, 0.76), Qt.rgba(1, 1, 1, 0.14), Theme.isDark)
                        border.width: pill.modelData.isDashed ? 0 : 0.5
                        border.color: pill.modelData.isSelected ? Theme.adaptive(Qt.rgba(0.98, 0.73, 0.5, 1), "#875C46", Theme.isDark)
                                                                : Theme.adaptive(Qt.rgba(0.88, 0.88, 0.88, 1), Qt.rgba(1, 1, 1, 0.18), Theme.isDark)
                        Gradient {
                            id: selectedGradient
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: Qt.rgba(1.0, 0.99, 0.97, 1) }
                            GradientStop { position: 1; color: Qt.rgba(1.0, 0.91, 0.83, 1) }
                        }
                        // The idle category's border: 2 on, 2 off, 0.75 wide.
                        Shape {
                            anchors.fill: parent
                            visible: pill.modelData.isDashed
                            ShapePath {
                                strokeColor: Theme.adaptive(Qt.rgba(0.88, 0.88, 0.88, 1), Qt.rgba(1, 1, 1, 0.18), Theme.isDark)
                                strokeWidth: 0.75
                                fillColor: "transparent"
                                strokeStyle: ShapePath.DashLine
                                dashPattern: [2 / 0.75, 2 / 0.75]
                                startX: 0.375; startY: 0.375
                                PathLine { x: pill.width - 0.375; y: 0.375 }
                                PathLine { x: pill.width - 0.375; y: pill.height - 2.375 }
                                PathLine { x: 0.375; y: pill.height - 2.375 }
                                PathLine { x: 0.375; y: 0.375 }
                            }
                        }
                        Row {
                            id: pillRow
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Rectangle {
                                width: 10; height: 10; radius: 5
                                anchors.verticalCenter: parent.verticalCenter
                                color: pill.modelData.color
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: pill.modelData.name
                                font.family: "Figtree"
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                maximumLineCount: 1
                                color: Theme.adaptive(Qt.rgba(0.2, 0.2, 0.2, 1), "white", Theme.isDark)
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: overlay.selected(pill.modelData.name)
                    }
                    Accessible.role: Accessible.Button
                    // The filter bar has chips of the same names.
                    Accessible.name: qsTr("Move to %1").arg(pill.modelData.name)
                    Accessible.onPressAction: overlay.selected(pill.modelData.name)
                    activeFocusOnTab: true
                    Keys.onSpacePressed: overlay.selected(pill.modelData.name)
                    Keys.onReturnPressed: overlay.selected(pill.modelData.name)
                    FocusRing { shown: parent.activeFocus }
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.adaptive(Qt.rgba(0.91, 0.89, 0.86, 1), Qt.rgba(1, 1, 1, 0.14), Theme.isDark)
        }

        // Our own sentence; its one link opens the editor and nothing else.
        Text {
            objectName: "categoryPickerHint"
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.adaptive(Qt.rgba(0.39, 0.35, 0.33, 1), Theme.textTertiary, Theme.isDark)
            linkColor: Theme.adaptive(Qt.rgba(1, 0.4, 0, 1), Theme.accentText, Theme.isDark)
            text: qsTr("To help Ombrix organize your activities more accurately, try adding more details to the descriptions in your categories ")
                  + "<a href=\"ombrix://category-editor\">here</a>."
            onLinkActivated: overlay.navigateToEditor()
            HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
            Accessible.role: Accessible.Link
            Accessible.name: qsTr("Open the category editor")
            Accessible.onPressAction: overlay.navigateToEditor()
        }
    }

    // The checkmark over the top-trailing corner.
    Rectangle {
        anchors.right: parent.right
        anchors.top: parent.top
        width: 26; height: 26
        color: Theme.adaptive(Qt.rgba(1, 1, 1, 0.9), Qt.rgba(1, 1, 1, 0.28), Theme.isDark)
        SymbolImage {
            anchors.centerIn: parent
            name: "checkmark"
            size: 11
            color: Theme.adaptive(Qt.rgba(0.39, 0.35, 0.33, 1), "white", Theme.isDark)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: overlay.dismissed()
        }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Done")
        Accessible.onPressAction: overlay.dismissed()
        activeFocusOnTab: true
        Keys.onSpacePressed: overlay.dismissed()
        Keys.onReturnPressed: overlay.dismissed()
        FocusRing { shown: parent.activeFocus }
    }
}
