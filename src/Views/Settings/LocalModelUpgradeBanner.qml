import QtQuick
import Ombrix.Components

// The offer of the newer local vision model: its name and highlights, with
// "Keep Qwen2.5" and "Upgrade now". It only reports the answer.
Rectangle {
    id: banner
    property string title
    property var highlights: []
    signal keepLegacy()
    signal upgrade()

    implicitHeight: content.implicitHeight + 40
    radius: 14
    color: Qt.rgba(0.16, 0.11, 0.0, 1)

    Column {
        id: content
        x: 20
        y: 20
        width: banner.width - 40
        spacing: 14

        Row {
            spacing: 10
            Rectangle {
                width: 32
                height: 32
                radius: 8
                color: Qt.rgba(0.12, 0.09, 0.02, 1)
                anchors.verticalCenter: parent.verticalCenter
                SymbolImage { anchors.centerIn: parent; name: "sparkles"; color: "white"; size: 16 }
            }
            Column {
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    text: banner.title
                    color: "white"
                    font.family: "Figtree"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    text: qsTr("Upgrade to Qwen3VL for a big improvement in quality.")
                    color: Qt.rgba(1, 1, 1, 0.8)
                    font.family: "Figtree"
                    font.pixelSize: 13
                }
            }
        }

        Column {
            spacing: 6
            Repeater {
                model: banner.highlights
                Row {
                    required property string modelData
                    spacing: 8
                    SymbolImage { y: 2; name: "checkmark.circle.fill"; color: Qt.rgba(0.76, 1.0, 0.74, 1); size: 12 }
                    Text {
                        textFormat: Text.PlainText
                        text: parent.modelData
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font.family: "Figtree"
                        font.pixelSize: 13
                    }
                }
            }
        }

        Row {
            spacing: 12
            Rectangle {
                id: keepButton
                width: keepLabel.implicitWidth + 36
                height: keepLabel.implicitHeight + 18
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.12)
                Accessible.role: Accessible.Button
                Accessible.name: keepLabel.text
                Accessible.onPressAction: banner.keepLegacy()
                activeFocusOnTab: true
                Keys.onSpacePressed: banner.keepLegacy()
                Keys.onReturnPressed: banner.keepLegacy()
                FocusRing { shown: parent.activeFocus; cornerRadius: 8 }
                Text {
                    id: keepLabel
                    anchors.centerIn: parent
                    text: qsTr("Keep Qwen2.5")
                    color: "white"
                    font.family: "Figtree"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: banner.keepLegacy() }
            }
            Rectangle {
                id: upgradeButton
                width: upgradeRow.implicitWidth + 36
                height: upgradeRow.implicitHeight + 18
                radius: 8
                color: "white"
                Accessible.role: Accessible.Button
                Accessible.name: upgradeLabel.text
                Accessible.onPressAction: banner.upgrade()
                activeFocusOnTab: true
                Keys.onSpacePressed: banner.upgrade()
                Keys.onReturnPressed: banner.upgrade()
                FocusRing { shown: parent.activeFocus; cornerRadius: 8 }
                Row {
                    id: upgradeRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        id: upgradeLabel
                        text: qsTr("Upgrade now")
                        color: "black"
                        font.family: "Figtree"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "arrow.right"; color: "black"; size: 12 }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: banner.upgrade() }
            }
        }
    }
}
