import QtQuick
import QtQuick.Layouts
import Ombrix.Components

// One kind of stored data on the Storage tab: its size (and share of the
// cap), "Open" and the cap menu, with a bar of the share when there is one.
Column {
    id: row
    property string label
    property string summary
    property real share: -1
    property int limitIndex: 0
    property var options: []
    property bool showsDivider: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    signal openRequested()
    signal limitChosen(int index)

    Item {
        width: row.width
        height: line.implicitHeight + 28
        RowLayout {
            id: line
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            Column {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    text: row.label
                    color: row.style.text
                    font.family: "Figtree"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: row.objectName + "Summary"
                    textFormat: Text.PlainText
                    text: row.summary
                    color: row.style.secondary
                    font.family: "Figtree"
                    font.pixelSize: 12
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.label + ": " + text
                }
            }
            Row {
                spacing: 8
                SettingsSecondaryButton {
                    dark: row.dark
                    title: qsTr("Open")
                    Accessible.name: qsTr("Open %1").arg(row.label)
                    onTriggered: row.openRequested()
                }
                SettingsMenuButton {
                    objectName: row.objectName + "Limit"
                    dark: row.dark
                    accessibleName: qsTr("%1 limit").arg(row.label)
                    title: row.options.length > row.limitIndex ? row.options[row.limitIndex] : ""
                    options: row.options
                    onSelected: index => row.limitChosen(index)
                }
            }
        }
    }
    Item {
        visible: row.share >= 0
        width: row.width
        height: 18
        Rectangle {
            width: parent.width
            height: 4
            radius: 2
            color: row.style.divider
            Rectangle {
                width: parent.width * Math.max(0, row.share)
                height: parent.height
                radius: 2
                color: row.style.ink
            }
        }
    }
    Rectangle {
        visible: row.showsDivider
        width: row.width
        height: 1
        color: row.style.divider
    }
}
