import QtQuick
import QtQuick.Layouts
import Ombrix.Components

// A row of a settings block: the label (with its subtitle under it) at the
// leading end, a trailing control at the other, 14 points above and below,
// and a 1-point divider under it when asked.
Column {
    id: row
    property string label
    property string subtitle
    property bool showsDivider: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    default property alias trailing: trailingSlot.data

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
                    width: parent.width
                    text: row.label
                    color: row.style.text
                    font.family: "Figtree"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Text {
                    objectName: "rowSubtitle"
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    color: row.style.secondary
                    font.family: "Figtree"
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                    // Read out after the row's control, which carries the label.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Item {
                id: trailingSlot
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }
    Rectangle {
        objectName: "rowDivider"
        visible: row.showsDivider
        width: row.width
        height: 1
        color: row.style.divider
    }
}
