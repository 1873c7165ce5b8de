import QtQuick
import Ombrix.Components

// The week's title between the arrows to the week before and the week after.
Item {
    id: root
    property string title
    property bool canNavigateForward: false
    property bool dark: Theme.isDark
    signal previousRequested()
    signal nextRequested()

    // A round arrow button; disabled it is faded, does nothing and Tab
    // passes it by.
    component NavigationButton: Item {
        id: button
        property string symbol
        property string accessibleName
        property bool active: true
        signal activated()
        width: 30
        height: 30
        objectName: accessibleName
        Accessible.role: Accessible.Button
        Accessible.name: accessibleName
        Accessible.focusable: true
        Accessible.onPressAction: if (active) activated()
        activeFocusOnTab: active
        FocusRing { shown: button.activeFocus; cornerRadius: 15 }

        Rectangle {
            anchors.fill: parent
            radius: 15
            color: Qt.rgba(1, 0.922, 0.827, 0.79)
            opacity: mouse.containsMouse && button.active ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            size: 24
            color: root.dark ? "white" : "#333333"
            opacity: button.active ? 1 : 0.35
            scale: mouse.pressed && button.active ? 0.97 : 1
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: button.active
            enabled: button.active
            cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: button.activated()
        }
    }

    implicitHeight: 34
    implicitWidth: 30 + 14 + 448 + 14 + 30

    Row {
        anchors.centerIn: parent
        spacing: 14
        NavigationButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.left"
            accessibleName: qsTr("Previous week")
            onActivated: root.previousRequested()
        }
        Text {
            objectName: "weeklyTitle"
            anchors.verticalCenter: parent.verticalCenter
            width: 448
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.family: "Instrument Serif"
            font.pixelSize: 26
            color: root.dark ? "white" : "black"
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        NavigationButton {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.right"
            accessibleName: qsTr("Next week")
            active: root.canNavigateForward
            onActivated: root.nextRequested()
        }
    }
}
