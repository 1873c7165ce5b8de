import QtQuick
import QtQuick.Layouts
import Ombrix.Components

// A small floating card: an icon, a title and a body, a close button and one
// action button. It reports its two buttons; its caller shows and hides it.
// When it goes while one of its buttons has the keyboard (the button pressed
// makes it go), the keyboard goes on: to `keyboardAfterAction` after its
// action button (what the action opened), else, or when that cannot take it,
// to `keyboardAfterClose` (the page). It floats over the page: while it
// shows, the controls it hides are no Tab stops.
Rectangle {
    id: card
    property string symbol: "exclamationmark.triangle.fill"
    property real symbolSize: 14
    property color symbolColor: "#C04A00"
    property bool hasTitle: true
    property string title
    property string message
    property string actionTitle
    property Item keyboardAfterClose: null
    property Item keyboardAfterAction: null
    signal actionRequested()
    signal dismissRequested()

    width: 360
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight
    radius: 12
    color: Theme.popoverFill
    border.color: Theme.popoverBorder
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: hasTitle ? title : message
    KeyboardNavigation.floating: true

    FocusHandOff { id: goingFocus }
    onVisibleChanged: if (!visible) {
        goingFocus.passFocusFrom(actionButton, card.keyboardAfterAction, card.keyboardAfterClose)
        goingFocus.passFocusFrom(closeButton, card.keyboardAfterClose)
    }

    // An opaque base under the translucent fill, as a material would give.
    Rectangle {
        z: -1
        anchors.fill: parent
        radius: parent.radius
        color: Theme.panelSolid
    }
    SoftShadow {
        z: -2
        anchors.fill: parent
        anchors.margins: -margin
        color: Qt.rgba(0, 0, 0, 0.12)
        cornerRadius: 12
        blur: 12
        offsetY: 6
    }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            SymbolImage {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: card.symbol
                size: card.symbolSize
                color: card.symbolColor
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    visible: card.hasTitle
                    Layout.fillWidth: true
                    text: card.title
                    font.family: "Figtree"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: card.message
                    font.family: "Figtree"
                    font.pixelSize: card.hasTitle ? 12 : 13
                    color: card.hasTitle ? Theme.textSecondary : Theme.textPrimary
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            PressScaleButton {
                id: closeButton
                Layout.alignment: Qt.AlignTop
                text: qsTr("Close")
                onClicked: card.dismissRequested()
                contentItem: HoverScale {
                    width: 18
                    height: 18
                    SymbolImage {
                        x: 3.5
                        y: 3.5
                        name: "xmark"
                        size: 11
                        color: Theme.textMuted
                    }
                }
            }
        }
        SurfaceButton {
            id: actionButton
            visible: card.actionTitle.length > 0
            text: card.actionTitle
            fillColor: Theme.primaryButtonFill
            foregroundColor: Theme.primaryButtonText
            cornerRadius: 8
            horizontalPadding: 14
            verticalPadding: 8
            showOverlayStroke: true
            onActivated: card.actionRequested()
            SymbolImage {
                name: "gearshape"
                size: 12
                color: Theme.primaryButtonText
            }
            Text {
                textFormat: Text.PlainText
                text: card.actionTitle
                font.family: "Figtree"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.primaryButtonText
            }
        }
    }
}
