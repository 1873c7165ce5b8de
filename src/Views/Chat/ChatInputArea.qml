import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The composer card: the question field (50 to 120 pt high from its text;
// Return sends, Shift- or Alt-Return breaks the line), the provider toggle,
// "Answering" while the engine works and the round send button. A failed save
// shows as one line above it until the next save succeeds.
Item {
    id: root
    property var chat: chatView
    implicitHeight: saveFailed.height + card.height + 24
    height: implicitHeight
    function takeFocus() { area.takeFocus() }
    readonly property Item questionField: area

    Text {
        id: saveFailed
        objectName: "chatSaveFailed"
        x: 20
        y: visible ? 8 : 0
        width: root.width - 40
        visible: root.chat.saveFailedText.length > 0
        height: visible ? implicitHeight + 4 : 0
        textFormat: Text.PlainText
        elide: Text.ElideRight
        text: root.chat.saveFailedText
        font.family: "Figtree"; font.pixelSize: 11
        color: "#C62828"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }

    // The card's shadow, outside its rounded frame: the item reaches its
    // margin past the card on every side.
    SoftShadow {
        objectName: "composerShadow"
        x: card.x - margin; y: card.y - margin
        width: card.width + 2 * margin; height: card.height + 2 * margin
        color: Theme.summaryCardShadow
        cornerRadius: 16
        blur: 14
        offsetY: 6
    }
    Rectangle {
        id: card
        objectName: "composerCard"
        x: 16
        y: saveFailed.y + saveFailed.height + 12
        width: root.width - 32
        height: field.height + 1 + bottomRow.height
        radius: 16
        color: Theme.inputFill
        border.color: root.chat.isInputFocused ? Theme.accent : Theme.inputBorder
        border.width: root.chat.isInputFocused ? 1.2 : 1
        Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }

        ScrollView {
            id: field
            width: card.width
            height: Math.max(50, Math.min(120, area.implicitHeight))
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            TextArea {
                id: area
                objectName: "chatComposer"
                wrapMode: TextArea.Wrap
                leftPadding: 14; rightPadding: 14; topPadding: 14; bottomPadding: 14
                font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.Medium
                color: Theme.textPrimary
                placeholderText: qsTr("Ask about your Ombrix data...")
                placeholderTextColor: Theme.textMuted
                background: null
                text: root.chat.inputText
                onTextChanged: root.chat.inputText = text
                onActiveFocusChanged: root.chat.isInputFocused = activeFocus
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Ask about your Ombrix data...")
                // Return sends; Shift- or Alt-Return breaks the line; Return
                // while an input method composes commits the composition.
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                        return
                    if (event.modifiers & (Qt.ShiftModifier | Qt.AltModifier))
                        return
                    event.accepted = true
                    if (area.inputMethodComposing) {
                        Qt.inputMethod.commit()
                        return
                    }
                    root.chat.submitCurrentInputIfAllowed()
                }
                readonly property int focusToken: root.chat.composerFocusToken
                onFocusTokenChanged: takeFocus()
                // A locked chat's field takes nothing.
                function takeFocus() {
                    if (!enabled)
                        return
                    forceActiveFocus()
                    cursorPosition = length
                }
            }
        }
        Rectangle {
            id: rule
            anchors.top: field.bottom
            width: card.width
            height: 1
            color: Theme.inputBorder
        }
        Item {
            id: bottomRow
            anchors.top: rule.bottom
            width: card.width
            height: Math.max(48, sendButton.height + 18)

            Rectangle {
                id: toggle
                objectName: "providerToggle"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: pills.width + 8
                height: pills.height + 8
                radius: 11
                color: Theme.inputFill
                border.color: Theme.inputBorder
                border.width: 1
                ToolTip.visible: toggleHover.hovered
                ToolTip.delay: 600
                ToolTip.text: root.chat.providerToggleHelpText
                HoverHandler { id: toggleHover }
                Accessible.role: Accessible.Grouping
                Accessible.name: root.chat.providerToggleHelpText
                Row {
                    id: pills
                    x: 4; y: 4
                    spacing: 6
                    Repeater {
                        model: root.chat.providerPills
                        ProviderTogglePill {
                            required property var modelData
                            pill: modelData
                            onClicked: root.chat.selectProvider(modelData.provider)
                        }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    id: badge
                    objectName: "answeringBadge"
                    visible: root.chat.isProcessing
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeRow.width + 18
                    height: badgeRow.height + 10
                    radius: height / 2
                    color: Theme.chatSoftAccentFill
                    border.color: Theme.chatSoftAccentBorder
                    border.width: 1
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 6
                        Item {
                            width: 14; height: 14
                            anchors.verticalCenter: parent.verticalCenter
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 26; height: 26
                                scale: 0.55
                                running: badge.visible
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: qsTr("Answering")
                            font.family: "Figtree"; font.pixelSize: 11; font.weight: Font.Bold
                            color: Theme.accentText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !badge.visible
                        }
                    }
                }
                PressScaleButton {
                    id: sendButton
                    objectName: "sendButton"
                    enabled: root.chat.canSubmit
                    pressScaleEnabled: enabled
                    focusCornerRadius: 16
                    text: qsTr("Send")
                    onClicked: root.chat.submitCurrentInputIfAllowed()
                    contentItem: Item {
                        implicitWidth: 32
                        implicitHeight: 32
                        SoftShadow {
                            anchors.fill: parent
                            anchors.margins: -margin
                            visible: root.chat.canSubmit
                            color: Qt.rgba(0.827, 0.494, 0.176, 0.35)
                            cornerRadius: 16
                            blur: 8
                            offsetY: 3
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            border.color: Qt.rgba(1, 1, 1, 0.55)
                            border.width: 0.8
                            gradient: Gradient {
                                GradientStop { position: 0; color: root.chat.canSubmit ? "#FAA457" : Theme.textMuted }
                                GradientStop { position: 1; color: root.chat.canSubmit ? "#F96E00" : Qt.rgba(Theme.textMuted.r, Theme.textMuted.g, Theme.textMuted.b, Theme.textMuted.a * 0.8) }
                            }
                        }
                        SymbolImage {
                            anchors.centerIn: parent
                            visible: !root.chat.isProcessing
                            name: "arrow.up"
                            size: 12
                            color: "white"
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            visible: root.chat.isProcessing
                            running: visible
                            width: 20; height: 20
                        }
                    }
                    PointingHandCursor { enabled: sendButton.enabled }
                }
            }
        }
    }
}
