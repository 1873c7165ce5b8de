import QtQuick
import QtQuick.Templates as T
import Ombrix.Components
import Ombrix.Onboarding

// Where did the user hear about Ombrix: the prompt, seven answer cards in
// rows of two (six in an order drawn once, "Other" last and full width) and
// a detail field that shows for the answers asking for one. Optionally its
// own submit button and a thank-you line. The host reads (and may set)
// `selectedReferral` (an analytics value, "" for none) and `customReferral`;
// `submitted` reports the option and the trimmed detail ("" when none).
Item {
    id: survey
    property string prompt
    property string submitLabel
    property bool showsThankYou: true
    property bool showSubmitButton: true
    property alias selectedReferral: answers.selectedOption
    property alias customReferral: answers.detail
    readonly property alias canSubmit: answers.canSubmit
    readonly property alias surveyModel: answers

    signal submitted(string option, string detail)

    implicitWidth: 480
    implicitHeight: column.implicitHeight

    ReferralSurveyModel {
        id: answers
        onSubmitted: (option, detail) => survey.submitted(option, detail)
    }

    readonly property color ink: Qt.rgba(0.25, 0.17, 0.0, 1)

    Column {
        id: column
        width: parent.width
        spacing: 8

        Text {
            objectName: "referralPrompt"
            textFormat: Text.PlainText
            width: parent.width
            text: survey.prompt
            wrapMode: Text.Wrap
            font.family: "Figtree"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Qt.rgba(0, 0, 0, 0.85)
        }

        Column {
            width: parent.width
            spacing: 10
            Repeater {
                model: answers.rows
                Row {
                    id: row
                    required property var modelData
                    width: parent.width
                    spacing: 12
                    Repeater {
                        model: row.modelData
                        // Read as a radio button: a screen reader says
                        // which answer is chosen.
                        ChoiceButton {
                            id: card
                            required property var modelData
                            chosen: answers.selectedOption === modelData.value
                            objectName: "referralOption_" + modelData.value
                            width: (row.width - row.spacing * (row.modelData.length - 1)) / row.modelData.length
                            implicitHeight: cardContent.implicitHeight + 20
                            text: modelData.displayName
                            onPicked: answers.select(modelData.value)
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            FocusRing { cornerRadius: 8 }

                            background: Rectangle {
                                radius: 8
                                color: card.chosen ? Qt.rgba(1.0, 0.95, 0.90, 1) : "white"
                                border.width: 1
                                border.color: Qt.rgba(0.25, 0.17, 0.0, card.chosen ? 0.22 : 0.10)
                                antialiasing: true
                            }
                            Row {
                                id: cardContent
                                x: 12
                                width: card.width - 24
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 8
                                SymbolImage {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: card.chosen ? "largecircle.fill.circle" : "circle"
                                    color: survey.ink
                                    size: 14
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 22
                                    text: card.modelData.displayName
                                    elide: Text.ElideRight
                                    font.family: "Figtree"
                                    font.pixelSize: 14
                                    color: Qt.rgba(0, 0, 0, 0.78)
                                }
                            }
                        }
                    }
                }
            }
        }

        // Always laid out, so that nothing below moves when it shows.
        Item {
            width: parent.width
            height: 6 + 34
            T.TextField {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: detailField
                objectName: "referralDetail"
                y: 6
                width: parent.width
                height: 34
                leftPadding: 12
                rightPadding: 12
                verticalAlignment: TextInput.AlignVCenter
                text: answers.detail
                onTextEdited: answers.detail = text
                placeholderText: answers.detailPlaceholder
                font.family: "Figtree"
                font.pixelSize: 13
                color: "#634D42"
                selectByMouse: true
                opacity: answers.detailShown ? 1 : 0
                enabled: answers.detailShown
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholderText

                background: Item {
                    SoftShadow {
                        anchors.fill: parent; anchors.margins: -margin
                        cornerRadius: 5
                        color: Qt.rgba(175 / 255, 114 / 255, 70 / 255, 0.15); blur: 2
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: Qt.rgba(1, 1, 1, 0.4)
                        border.width: 1
                        border.color: "#E4D3C2"
                        antialiasing: true
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    x: detailField.leftPadding
                    anchors.verticalCenter: parent.verticalCenter
                    visible: detailField.text.length === 0
                    text: detailField.placeholderText
                    font: detailField.font
                    color: Qt.rgba(99 / 255, 77 / 255, 66 / 255, 0.5)
                }
            }
        }

        Item {
            width: parent.width
            height: 4 + thanks.implicitHeight
            visible: survey.showsThankYou && answers.hasSubmitted
            Row {
                id: thanks
                objectName: "referralThanks"
                y: 4
                spacing: 6
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; color: survey.ink; size: 14 }
                Text {
                    text: qsTr("Thanks for letting me know!")
                    font.family: "Figtree"
                    font.pixelSize: 14
                    color: survey.ink
                }
            }
        }

        Item {
            width: parent.width
            height: 8 + submit.implicitHeight
            visible: survey.showSubmitButton
            SurfaceButton {
                id: submit
                objectName: "referralSubmit"
                y: 8
                anchors.right: parent.right
                width: implicitWidth
                height: implicitHeight
                text: survey.submitLabel
                fillColor: answers.canSubmit ? Qt.rgba(0.25, 0.17, 0.0, 1) : Qt.rgba(0.88, 0.84, 0.78, 1)
                foregroundColor: Qt.rgba(1, 1, 1, answers.canSubmit ? 1 : 0.85)
                borderColor: "transparent"
                cornerRadius: 8
                horizontalPadding: 40
                verticalPadding: 14
                minWidth: 200
                showShadow: true
                showOverlayStroke: true
                enabled: answers.canSubmit
                opacity: answers.canSubmit ? 1 : 0.85
                onActivated: answers.submit()
                Text {
                    textFormat: Text.PlainText
                    text: submit.text
                    font.family: "Figtree"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: submit.labelColor
                }
            }
            Shortcut {
                sequences: ["Return", "Enter"]
                enabled: survey.showSubmitButton && answers.canSubmit
                onActivated: answers.submit()
            }
        }
    }
}
