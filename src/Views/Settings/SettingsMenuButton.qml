import QtQuick
import QtQml.Models
import QtQuick.Controls as C
import QtQuick.Templates as T
import Ombrix.Components

// A settings menu: the selected label with a chevron on a faint fill; a click
// lists the options and `selected(index)` reports the choice.
T.AbstractButton {
    id: control
    property string title            // the selected option's label
    property var options: []         // labels, in order
    property string accessibleName
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    readonly property var theme: Theme.palette(dark)
    signal selected(int index)

    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    implicitWidth: face.implicitWidth + leftPadding + rightPadding
    implicitHeight: face.implicitHeight + topPadding + bottomPadding
    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleName.length > 0 ? accessibleName : title
    Accessible.description: title
    Accessible.onPressAction: menu.open()
    onClicked: menu.open()

    background: Rectangle { radius: 7; color: control.style.subtleFill }
    contentItem: Row {
        id: face
        spacing: 5
        Text {
            textFormat: Text.PlainText
            text: control.title
            color: control.style.ink
            font.family: "Figtree"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolImage {
            name: "chevron.down"
            size: 10
            color: control.style.ink
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    PointingHandCursor {}

    // The drop-down list, drawn as the settings page is (not the stock menu).
    C.Menu {
        id: menu
        y: control.height + 4
        padding: 4
        background: Rectangle {
            implicitWidth: Math.max(control.width, 160)
            radius: 8
            color: control.theme.panelSolid
            border.width: 1
            border.color: control.style.editorBorder
        }
        Instantiator {
            model: control.options
            delegate: C.MenuItem {
                id: option
                required property string modelData
                required property int index
                objectName: "menuOption_" + modelData
                text: modelData
                implicitHeight: 30
                Accessible.name: modelData
                onTriggered: control.selected(index)
                contentItem: Text {
                    textFormat: Text.PlainText
                    leftPadding: 8
                    text: option.modelData
                    font.family: "Figtree"
                    font.pixelSize: 13
                    color: control.style.text
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 6
                    color: option.highlighted || option.hovered ? control.style.subtleFill : "transparent"
                    border.width: option.visualFocus ? 2 : 0
                    border.color: control.theme.focusRing
                }
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }

    // Shown while the keyboard focus is here.
    FocusRing {}
}
