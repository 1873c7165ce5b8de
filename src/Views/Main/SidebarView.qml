import QtQuick
import Ombrix.Components

// The column of the eight tab buttons; a click selects the tab. The chosen
// tab's button is checked (see PressScaleButton).
Column {
    id: sidebar
    objectName: "sidebar"
    property var tabs: []
    signal tabClicked(string key)
    spacing: 5.25

    // The button of the tab chosen now (the buttons are made anew with each
    // choice); none before the tabs are known.
    function selectedButton() {
        for (let i = 0; i < buttons.count; ++i) {
            const button = buttons.itemAt(i)
            if (button && button.selected)
                return button
        }
        return null
    }

    Repeater {
        id: buttons
        model: sidebar.tabs
        delegate: PressScaleButton {
            id: button
            required property var modelData
            readonly property bool selected: modelData.isSelected
            objectName: "sidebarTab_" + modelData.key
            width: 61.6
            height: 61.6
            text: modelData.displayName
            pressedScale: 0.97
            checked: selected
            onClicked: sidebar.tabClicked(modelData.key)
            contentItem: HoverScale {
                width: 61.6
                height: 61.6
                Column {
                    width: 61.6
                    y: (61.6 - implicitHeight) / 2
                    spacing: 3
                    Item {
                        width: 37.4
                        height: 37.4
                        anchors.horizontalCenter: parent.horizontalCenter
                        Item {
                            objectName: "selectedTabBackground"
                            anchors.centerIn: parent
                            width: 33
                            height: 33
                            visible: button.selected
                            SoftShadow {
                                anchors.fill: parent
                                anchors.margins: -margin
                                color: Theme.sidebarSelectedShadow
                                cornerRadius: 10
                                blur: 2
                                offsetY: 1
                            }
                            ThemeFill {
                                anchors.fill: parent
                                fill: Theme.sidebarSelectedFill
                                radius: 10
                            }
                            InnerGlow {
                                anchors.fill: parent
                                color: Theme.sidebarSelectedInnerGlow
                                cornerRadius: 10
                                radius: 3
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 10
                                color: "transparent"
                                border.color: Theme.sidebarSelectedBorder
                                border.width: 0.58
                            }
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            name: button.modelData.symbol
                            size: 17.6
                            color: button.selected ? Theme.sidebarIconActive : Theme.sidebarIcon
                        }
                        Rectangle {
                            visible: button.modelData.showsBadge
                            Accessible.role: Accessible.StaticText
                            Accessible.name: button.modelData.badgeName
                            width: 8.8
                            height: 8.8
                            radius: 4.4
                            color: Theme.accent
                            x: parent.width / 2 + 11 - width / 2
                            y: parent.height / 2 - 11 - height / 2
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: button.modelData.displayName
                        font.family: "Figtree"
                        font.pixelSize: 12
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9 // 0.75 of the label size
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: button.selected ? Theme.sidebarLabelActive : Theme.sidebarLabel
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
