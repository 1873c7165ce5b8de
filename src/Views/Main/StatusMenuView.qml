import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Ombrix.Components

// The tray popover's menu, over a StatusMenuModel (`menu`; without one it
// shows its empty frame). Layout only: the model decides which section shows
// and what every row does.
Rectangle {
    id: root
    property QtObject menu

    // 220 × 200, taller when the paused section needs it.
    implicitWidth: 220
    implicitHeight: Math.max(200, Math.ceil(content.implicitHeight + 2 * content.anchors.margins))
    radius: 12
    color: Theme.panelSolid
    border.width: 0.5
    border.color: Theme.popoverBorder

    focus: true
    Keys.onEscapePressed: root.menu.dismiss()

    function tint(colour, opacity) {
        return Qt.rgba(colour.r, colour.g, colour.b, opacity)
    }

    component MenuDivider: Item {
        Layout.fillWidth: true
        implicitHeight: 0.75 + 4
        Rectangle {
            x: 4
            y: 2
            width: parent.width - 8
            height: 0.75
            color: Theme.textPrimary
            opacity: 0.07
        }
    }

    component MenuRow: AbstractButton {
        id: row
        property string title
        property string symbol
        property url assetImage
        property color accent: Theme.textPrimary

        Layout.fillWidth: true
        text: title
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: row.clicked()
        topPadding: 3.5
        bottomPadding: 3.5
        leftPadding: 5
        rightPadding: 5
        hoverEnabled: true

        background: Rectangle {
            radius: 10
            color: row.hovered ? root.tint(Theme.textPrimary, 0.08) : "transparent"
        }
        contentItem: RowLayout {
            spacing: 7
            Item {
                Layout.preferredWidth: 17
                Layout.preferredHeight: 16
                SymbolImage {
                    anchors.centerIn: parent
                    visible: row.symbol.length > 0
                    name: row.symbol
                    color: row.accent
                    size: 15
                }
                Image {
                    anchors.centerIn: parent
                    visible: row.symbol.length === 0 && row.assetImage.toString().length > 0
                    source: row.assetImage
                    width: 16
                    height: 16
                    sourceSize: Qt.size(32, 32)
                    fillMode: Image.PreserveAspectFit
                    Accessible.ignored: true
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.title
                font.family: "Figtree"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textPrimary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        PointingHandCursor {}
    }

    component DurationOption: AbstractButton {
        id: option
        property string label

        Layout.fillWidth: true
        text: label
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: option.clicked()
        topPadding: 5
        bottomPadding: 5
        leftPadding: 8
        rightPadding: 8
        hoverEnabled: true

        background: Rectangle {
            radius: 5
            color: Theme.accent
            opacity: option.hovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
        contentItem: Text {
            textFormat: Text.PlainText
            text: option.label
            horizontalAlignment: Text.AlignHCenter
            font.family: "Figtree"
            font.pixelSize: 11
            font.weight: Font.Medium
            color: option.hovered ? "white" : Theme.textPrimary
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            Accessible.ignored: true
        }
        PointingHandCursor {}
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 9
        spacing: 6

        // While recording: the pause lengths.
        ColumnLayout {
            objectName: "pauseSection"
            visible: root.menu?.showsPauseSection ?? true
            Layout.fillWidth: true
            spacing: 6

            Text {
                textFormat: Text.PlainText
                Layout.leftMargin: 5
                text: root.menu?.pauseHeader ?? ""
                font.family: "Figtree"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: picker.implicitHeight
                radius: 6
                color: root.tint(Theme.textPrimary, 0.06)
                border.width: 0.5
                border.color: root.tint(Theme.textPrimary, 0.08)

                RowLayout {
                    id: picker
                    anchors.fill: parent
                    spacing: 0
                    Repeater {
                        model: root.menu?.pauseOptions ?? []
                        delegate: RowLayout {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            DurationOption {
                                objectName: "pauseOption" + index
                                label: modelData.label
                                onClicked: root.menu.pause(index)
                            }
                            Rectangle {
                                visible: index < (root.menu?.pauseOptions.length ?? 0) - 1
                                implicitWidth: 1
                                implicitHeight: 16
                                color: Theme.textPrimary
                                opacity: 0.3
                            }
                        }
                    }
                }
            }
        }

        // While not recording: how long the pause still runs, and resume.
        ColumnLayout {
            objectName: "pausedSection"
            visible: !(root.menu?.showsPauseSection ?? true)
            Layout.fillWidth: true
            spacing: 6

            Rectangle {
                objectName: "countdownBadge"
                visible: (root.menu?.countdownText ?? "").length > 0
                Layout.fillWidth: true
                implicitHeight: badgeText.implicitHeight + 12
                radius: 6
                color: Theme.accent
                Text {
                    id: badgeText
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    text: root.menu?.countdownText ?? ""
                    font.family: "Figtree"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: "white"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            MenuRow {
                objectName: "resumeRow"
                title: root.menu?.resumeTitle ?? ""
                symbol: "play.circle"
                accent: Theme.accent
                onClicked: root.menu.resume()
            }
        }

        MenuDivider {}
        MenuRow {
            objectName: "openOmbrixRow"
            title: root.menu?.openOmbrixTitle ?? ""
            assetImage: "qrc:/ombrix/menubar/OmbrixLogo.svg"
            onClicked: root.menu.openOmbrix()
        }
        MenuRow {
            objectName: "openRecordingsRow"
            title: root.menu?.openRecordingsTitle ?? ""
            onClicked: root.menu.openRecordingsFolder()
        }
        MenuRow {
            objectName: "checkForUpdatesRow"
            title: root.menu?.checkForUpdatesTitle ?? ""
            onClicked: root.menu.checkForUpdates()
        }
        MenuDivider {}
        MenuRow {
            objectName: "quitRow"
            title: root.menu?.quitTitle ?? ""
            symbol: "power"
            accent: "#E5484D"
            onClicked: root.menu.quitOmbrix()
        }
    }
}
