import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Ombrix.Components

// The filled button of the settings panel: white label (symbol, or a
// spinner while loading, then the title) on the primary fill (or the fill
// its host gives it), dimmed to 0.4 while disabled. A loading button
// ignores clicks but keeps its colour, and the keyboard: the person who
// pressed it from the keyboard is still on it when the work is done.
T.AbstractButton {
    id: control
    property string title
    property string systemImage
    property bool isLoading: false
    property bool isDisabled: false
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    // A fill of the host's own must keep the white label readable.
    property color fill: style.primaryButtonFill
    signal triggered()

    enabled: !isDisabled
    text: title
    leftPadding: 18
    rightPadding: 18
    topPadding: 9
    bottomPadding: 9
    implicitWidth: label.implicitWidth + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (enabled && !isLoading) control.triggered()
    onClicked: if (!isLoading) triggered()

    background: Rectangle {
        radius: 8
        color: control.fill
        opacity: control.isDisabled ? 0.4 : 1
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        opacity: control.pressed && !control.isLoading ? 0.85 : 1
        scale: control.pressed && !control.isLoading ? 0.98 : 1
        Behavior on opacity { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        Behavior on scale { NumberAnimation { duration: 100; easing.type: Easing.OutQuad } }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 8
            C.BusyIndicator {
                objectName: "spinner"
                visible: control.isLoading
                running: control.isLoading
                width: 14
                height: 14
                padding: 0
                anchors.verticalCenter: parent.verticalCenter
                palette.dark: "white"
            }
            SymbolImage {
                visible: !control.isLoading && control.systemImage.length > 0
                name: control.systemImage
                color: "white"
                size: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: control.title
                color: "white"
                font.family: "Figtree"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    PointingHandCursor {}

    // Shown while the keyboard focus is here.
    FocusRing {}
}
