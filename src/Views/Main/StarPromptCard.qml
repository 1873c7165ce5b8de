import QtQuick
import Ombrix.Components

// The card that asks for a star on the project's repository, drawn in the
// window's appearance. Its texts and the star button's state come from the
// root controller. Its two buttons are in the window's Tab order, and
// Escape on the card acts as "Later".
Rectangle {
    id: card
    property string message
    property string actionTitle
    property bool starEnabled: true
    // A star is under way: a small spinner stands where the star symbol was.
    property bool starring: false
    property string outcome
    signal starRequested()
    signal dismissRequested()

    width: 339
    implicitHeight: column.implicitHeight + 40
    height: implicitHeight
    z: 10
    // It floats over the window's corner: what it hides there (a notice) is
    // no Tab stop while it shows.
    KeyboardNavigation.floating: true
    radius: 16
    color: Theme.panelSolid
    border.color: Theme.popoverBorder
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: qsTr("Star Ombrix on GitHub")
    // Whether the keyboard is on one of the card's buttons (shown or not).
    readonly property bool holdsKeyboard: starButton.activeFocus || laterButton.activeFocus
    Keys.onEscapePressed: if (card.visible) card.dismissRequested()

    // The prompt cards' shadow: warm grey on the light theme, a violet
    // glow on the dark one.
    SoftShadow {
        z: -1
        anchors.fill: parent
        anchors.margins: -margin
        color: Theme.adaptive("#E5DDD5", "#463B54", Theme.isDark)
        cornerRadius: 16
        blur: Theme.isDark ? 16 : 12
        offsetY: 4
    }

    Column {
        id: column
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 40
        Column {
            width: parent.width
            spacing: 10
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("Enjoying Ombrix?")
                font.family: "Figtree"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: card.message
                font.family: "Figtree"
                font.pixelSize: 13
                lineHeight: 1.15
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
                text: qsTr("— the Ombrix team")
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textPrimary
                opacity: 0.6
            }
        }
        Column {
            width: parent.width
            spacing: 11
            Rectangle {
                id: starButton
                width: parent.width
                height: 40
                radius: 20
                color: Theme.primaryButtonFill
                border.color: Theme.primaryButtonBorder
                border.width: Theme.isDark ? 0.5 : 0.75
                Accessible.role: Accessible.Button
                Accessible.name: card.actionTitle
                Accessible.onPressAction: if (card.starEnabled) card.starRequested()
                activeFocusOnTab: true
                FocusRing { shown: starButton.activeFocus; cornerRadius: 20 }
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !card.starring
                        name: card.starEnabled ? "star" : "star.fill"
                        size: 13
                        color: Theme.primaryButtonText
                    }
                    // A small spinner in the button's text colour.
                    Item {
                        id: starProgress
                        objectName: "starProgress"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: card.starring
                        width: 14
                        height: 14
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: qsTr("Starring")
                        Repeater {
                            model: 8
                            Rectangle {
                                required property int index
                                x: 6
                                width: 2
                                height: 4
                                radius: 1
                                color: Theme.primaryButtonText
                                opacity: 0.25 + 0.75 * index / 7
                                transform: Rotation { origin.x: 1; origin.y: 7; angle: index * 45 }
                            }
                        }
                        RotationAnimator on rotation {
                            running: starProgress.visible
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: card.actionTitle
                        font.family: "Figtree"
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.primaryButtonText
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: if (card.starEnabled) card.starRequested()
                }
            }
            Rectangle {
                id: laterButton
                width: parent.width
                height: 40
                radius: 20
                color: Theme.secondaryButtonFill
                border.color: Theme.secondaryButtonBorder
                border.width: Theme.isDark ? 1 : 0.75
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Later")
                Accessible.onPressAction: card.dismissRequested()
                activeFocusOnTab: true
                FocusRing { shown: laterButton.activeFocus; cornerRadius: 20 }
                Text {
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: qsTr("Later")
                    font.family: "Figtree"
                    font.pixelSize: 14
                    font.weight: Theme.isDark ? Font.Medium : Font.Normal
                    color: Theme.secondaryButtonText
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.dismissRequested()
                }
            }
        }
    }
}
