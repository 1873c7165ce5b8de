import QtQuick
import QtQuick.Controls
import Ombrix.Components

// One saved conversation: its title (two lines at most) and "time · provider";
// its delete button shows under the pointer and while the keyboard is on it.
Item {
    id: root
    property var row: ({})
    property bool isEnabled: true
    signal selected()
    signal deleted()
    implicitHeight: texts.height + 12
    height: implicitHeight

    HoverHandler { id: hover }

    AbstractButton {
        id: button
        anchors.fill: parent
        enabled: root.isEnabled
        focusPolicy: Qt.StrongFocus
        text: root.row.title || ""
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.description: root.row.subtitle || ""
        Accessible.onPressAction: if (enabled) clicked()
        onClicked: root.selected()
        background: Rectangle {
            radius: 8
            color: root.row.isCurrent ? Theme.chatSoftAccentFill
                 : hover.hovered ? Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.05)
                 : "transparent"
        }
        contentItem: Item {}
        PointingHandCursor { enabled: root.isEnabled }
        FocusRing { cornerRadius: 8 }
    }
    Column {
        id: texts
        x: 8
        y: 6
        width: root.width - 16 - (trash.visible ? trash.width + 6 : 0)
        spacing: 2
        Text {
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.row.title || ""
            font.family: "Figtree"; font.pixelSize: 12
            font.weight: root.row.isCurrent ? Font.Bold : Font.Medium
            color: root.row.isCurrent ? Theme.accentText : Theme.textPrimary
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: root.row.subtitle || ""
            font.family: "Figtree"; font.pixelSize: 10
            color: Theme.textMuted
        }
    }
    ChatIconButton {
        id: trash
        // Under the pointer, or while the keyboard is on the row.
        visible: (hover.hovered || button.activeFocus || activeFocus) && root.isEnabled
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 4
        symbol: "trash"
        symbolSize: 10
        symbolColor: "#B0655A"
        helpText: qsTr("Delete conversation")
        onClicked: root.deleted()
    }
}
