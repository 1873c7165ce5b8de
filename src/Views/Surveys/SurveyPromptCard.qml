import QtQuick
import Ombrix.Components

// The in-app survey card: one question at a time, thanks after the last.
// Everything it decides comes from its model (SurveyPromptCardModel). Its
// controls are in the window's Tab order; an answer given from the keyboard
// leaves the keyboard on the next question's first control (on the thanks
// after the last one), and Escape on the card closes the survey.
Rectangle {
    id: card
    property var model: null
    // Whether a survey is asked now. The card slides in from the trailing
    // edge while it fades in, and leaves the same way.
    property bool shown: false

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { enabled: !Motion.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    transform: Translate {
        x: card.shown ? 0 : card.width + 24
        Behavior on x { enabled: !Motion.reduceMotion; NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
    }

    width: 360
    implicitHeight: (card.model && card.model.isFinished ? thanks.implicitHeight : column.implicitHeight) + 32
    height: implicitHeight
    z: 10
    // It floats over the window's corner: what it hides there (a notice) is
    // no Tab stop while it shows.
    KeyboardNavigation.floating: true
    radius: 12
    color: Theme.panelSolid
    border.color: Theme.popoverBorder
    border.width: 1
    Accessible.role: Accessible.AlertMessage
    Accessible.name: qsTr("Ombrix survey")
    // Whether the keyboard is on one of the card's controls (shown or not:
    // one of a question answered keeps it until the next question takes it).
    readonly property alias holdsKeyboard: keys.activeFocus
    Keys.onEscapePressed: if (card.model) card.model.dismiss()

    FocusHandOff { id: answerFocus }
    function answer(control, action) {
        const fromKeyboard = control.activeFocus
        action()
        if (fromKeyboard)
            answerFocus.passFocus(answerArea, thanksTitle)
    }

    // The prompt cards' shadow: warm grey on the light theme, a violet
    // glow on the dark one.
    SoftShadow {
        z: -1
        anchors.fill: parent
        anchors.margins: -margin
        color: Theme.adaptive("#E5DDD5", "#463B54", Theme.isDark)
        cornerRadius: 12
        blur: Theme.isDark ? 16 : 12
        offsetY: 4
    }

    component ChoiceButton: Rectangle {
        id: choice
        property string label
        property bool picked: false
        property bool checkable: false
        signal clicked()
        width: parent ? parent.width : 0
        height: Math.max(36, choiceText.implicitHeight + 16)
        radius: 8
        color: Theme.chipFill
        border.width: 1
        border.color: picked ? Theme.accent : Theme.chipBorder
        Accessible.role: checkable ? Accessible.CheckBox : Accessible.Button
        Accessible.name: label
        Accessible.checkable: checkable
        Accessible.checked: picked
        Accessible.onPressAction: choice.clicked()
        activeFocusOnTab: true
        FocusRing { shown: choice.activeFocus; cornerRadius: choice.radius }
        SymbolImage {
            id: box
            visible: choice.checkable
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: choice.picked ? "checkmark.square.fill" : "square"
            size: 13
            color: choice.picked ? Theme.accent : Theme.textSecondary
        }
        Text {
            id: choiceText
            textFormat: Text.PlainText
            x: choice.checkable ? 32 : 12
            width: parent.width - x - 12
            anchors.verticalCenter: parent.verticalCenter
            wrapMode: Text.WordWrap
            text: choice.label
            font.family: "Figtree"
            font.pixelSize: 14
            color: Theme.chipText
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: choice.clicked()
        }
    }

    component CapsuleButton: Rectangle {
        id: capsule
        property string title
        property bool primary: true
        property bool enabledForClicks: true
        signal clicked()
        height: 36
        radius: primary ? 18 : 18
        opacity: enabledForClicks ? 1 : 0.4
        color: primary ? Theme.primaryButtonFill : Theme.secondaryButtonFill
        border.color: primary ? Theme.primaryButtonBorder : Theme.secondaryButtonBorder
        border.width: primary ? (Theme.isDark ? 0.5 : 0.75) : (Theme.isDark ? 1 : 0.75)
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: if (capsule.enabledForClicks) capsule.clicked()
        activeFocusOnTab: true
        FocusRing { shown: capsule.activeFocus; cornerRadius: capsule.radius }
        Text {
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: capsule.title
            font.family: "Figtree"
            font.pixelSize: 14
            font.weight: capsule.primary || Theme.isDark ? Font.Medium : Font.Normal
            color: capsule.primary ? Theme.primaryButtonText : Theme.secondaryButtonText
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: if (capsule.enabledForClicks) capsule.clicked()
        }
    }

    FocusScope {
        id: keys
        anchors.fill: parent

        Column {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16
            visible: card.model && !card.model.isFinished

            Item {
                width: parent.width
                height: 22
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: card.model ? card.model.headerText : ""
                    font.family: "Figtree"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Item {
                    id: closeButton
                    anchors.right: parent.right
                    width: 22
                    height: 22
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Close survey")
                    Accessible.onPressAction: card.model.dismiss()
                    activeFocusOnTab: true
                    FocusRing { shown: closeButton.activeFocus; cornerRadius: 11 }
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 11
                        color: Theme.textSecondary
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.model.dismiss()
                    }
                }
            }

            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: card.model ? card.model.prompt : ""
                font.family: "Figtree"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // The answer area of the question's kind.
            Column {
                id: answerArea
                width: parent.width

                // single and multi
                Column {
                    width: parent.width
                    spacing: 8
                    visible: card.model && (card.model.questionType === "single" || card.model.questionType === "multi")
                    // One button per place (made anew only when the number of
                    // choices changes), so that a ticked choice keeps the keyboard.
                    Repeater {
                        model: card.model ? card.model.choices.length : 0
                        delegate: ChoiceButton {
                            id: choiceButton
                            required property int index
                            readonly property var choice: card.model && index < card.model.choices.length
                                                          ? card.model.choices[index] : ({ text: "", picked: false })
                            label: choice.text
                            picked: choice.picked
                            checkable: card.model.questionType === "multi"
                            onClicked: checkable ? card.model.togglePicked(label)
                                                 : card.answer(choiceButton, () => card.model.choose(label))
                        }
                    }
                    CapsuleButton {
                        id: continueButton
                        width: parent.width
                        visible: card.model && card.model.questionType === "multi"
                        title: qsTr("Continue")
                        enabledForClicks: card.model && card.model.canContinue
                        onClicked: card.answer(continueButton, () => card.model.continueWithPicked())
                    }
                }

                // rating
                Column {
                    width: parent.width
                    spacing: 6
                    visible: card.model && card.model.questionType === "rating"
                    Row {
                        id: ratingRow
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: 5
                            delegate: Rectangle {
                                id: ratingButton
                                required property int index
                                width: (ratingRow.width - 32) / 5
                                height: 36
                                radius: 8
                                color: Theme.chipFill
                                border.width: 1
                                border.color: Theme.chipBorder
                                Accessible.role: Accessible.Button
                                Accessible.name: (index + 1) + qsTr(" out of 5")
                                Accessible.onPressAction: card.answer(ratingButton, () => card.model.rate(index + 1))
                                activeFocusOnTab: true
                                FocusRing { shown: parent.activeFocus; cornerRadius: 8 }
                                Text {
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: index + 1
                                    font.family: "Figtree"
                                    font.pixelSize: 15
                                    font.weight: Font.Medium
                                    color: Theme.chipText
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: card.answer(ratingButton, () => card.model.rate(index + 1))
                                }
                            }
                        }
                    }
                    Item {
                        width: parent.width
                        height: notAtAll.implicitHeight
                        Text {
                            id: notAtAll
                            textFormat: Text.PlainText
                            text: qsTr("Not at all")
                            font.family: "Figtree"
                            font.pixelSize: 11
                            color: Theme.textTertiary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            anchors.right: parent.right
                            textFormat: Text.PlainText
                            text: qsTr("Love it")
                            font.family: "Figtree"
                            font.pixelSize: 11
                            color: Theme.textTertiary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }

                // open
                Column {
                    width: parent.width
                    spacing: 8
                    visible: card.model && card.model.questionType === "open"
                    Item {
                        width: parent.width
                        height: 90
                        FocusRing { shown: editor.activeFocus; cornerRadius: 8 }
                        Rectangle {
                            anchors.fill: parent
                            radius: 8
                            color: Theme.controlFill
                            border.width: 1
                            border.color: Theme.controlBorder
                            clip: true
                            TextEdit {
                                id: editor
                                anchors.fill: parent
                                anchors.margins: 8
                                activeFocusOnTab: true
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.Wrap
                                font.family: "Figtree"
                                font.pixelSize: 14
                                color: Theme.textPrimary
                                text: card.model ? card.model.writtenAnswer : ""
                                Accessible.role: Accessible.EditableText
                                Accessible.name: qsTr("Type your answer…")
                                onTextChanged: if (card.model && text !== card.model.writtenAnswer) card.model.writtenAnswer = text
                            }
                            Text {
                                x: 8
                                y: 8
                                visible: editor.text.length === 0
                                textFormat: Text.PlainText
                                text: qsTr("Type your answer…")
                                font.family: "Figtree"
                                font.pixelSize: 14
                                color: Theme.textTertiary
                            }
                        }
                    }
                    Row {
                        id: openButtons
                        width: parent.width
                        spacing: 8
                        readonly property bool skips: card.model && card.model.showsSkip
                        CapsuleButton {
                            id: skipButton
                            visible: openButtons.skips
                            width: (openButtons.width - 8) / 2
                            primary: false
                            title: qsTr("Skip")
                            onClicked: card.answer(skipButton, () => card.model.skip())
                        }
                        CapsuleButton {
                            id: sendButton
                            width: openButtons.skips ? (openButtons.width - 8) / 2 : openButtons.width
                            title: qsTr("Send")
                            enabledForClicks: card.model && card.model.canSend
                            onClicked: card.answer(sendButton, () => card.model.send())
                        }
                    }
                }
            }

            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: qsTr("Your answer goes straight to the Ombrix team.")
                font.family: "Figtree"
                font.pixelSize: 11
                color: Theme.textTertiary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Column {
            id: thanks
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 6
            visible: card.model && card.model.isFinished
            Text {
                id: thanksTitle
                width: parent.width
                textFormat: Text.PlainText
                text: qsTr("Thank you!")
                font.family: "Figtree"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: qsTr("The Ombrix team reads every answer.")
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
