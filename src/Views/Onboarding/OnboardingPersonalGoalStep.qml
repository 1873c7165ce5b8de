import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// "Ombrix adapts to what you need": a free-text goal (at most 2000
// characters), Continue once something is typed, and Skip. The goal leaves
// only through `continueRequested`: trimmed, or "" for Skip.
Item {
    id: step
    signal continueRequested(string goal)

    readonly property string trimmedGoal: onboardingFlow.trimmedGoal(editor.text)

    Column {
        id: column
        width: parent.width
        spacing: 0

        Item { width: 1; height: 39 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(708, column.width)
            text: qsTr("Ombrix adapts to what you need")
            font.family: "Instrument Serif"
            font.pixelSize: 40
            font.letterSpacing: -1.2
            color: "#492304"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { width: 1; height: 12 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(560, column.width)
            text: qsTr("Tell Ombrix what you're hoping to get out of it.")
            font.family: "Figtree"; font.pixelSize: 18
            color: Qt.rgba(0x89 / 255, 0x38 / 255, 0x0E / 255, 0.78)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 36 }

        // The goal editor.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(620, column.width) - 48
            height: 160
            Rectangle {
                id: box
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.42)
                border.width: 1
                border.color: "#E4D3C2"
                SoftShadow {
                    anchors.fill: parent
                    anchors.margins: -margin
                    cornerRadius: parent.radius
                    blur: 2
                    color: Qt.rgba(0.686, 0.447, 0.275, 0.15)
                }
            }
            C.ScrollView {
                anchors.fill: parent
                clip: true
                C.TextArea {
                    FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                    id: editor
                    objectName: "goalEditor"
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 10
                    bottomPadding: 10
                    wrapMode: TextEdit.Wrap
                    font.family: "Figtree"; font.pixelSize: 16
                    color: "#492304"
                    background: null
                    Accessible.name: qsTr("Your goal")
                    // Never more than the first 2000 characters.
                    onTextChanged: {
                        if (onboardingFlow.exceedsGoalLimit(text)) {
                            const limited = onboardingFlow.limitedGoalText(text)
                            const position = Math.min(cursorPosition, limited.length)
                            text = limited
                            cursorPosition = position
                        }
                    }
                }
            }
            Text {
                x: 13
                y: 10
                width: parent.width - 26
                visible: editor.text === ""
                text: qsTr("e.g. See where my time actually goes, cut down on distractions, or have an automatic log of my work for standups and reviews.")
                font.family: "Figtree"; font.pixelSize: 16
                color: Qt.rgba(0x49 / 255, 0x23 / 255, 0x04 / 255, 0.4)
                wrapMode: Text.WordWrap
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        spacing: 8

        OnboardingPrimaryButton {
            objectName: "continueButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Continue")
            canProceed: step.trimmedGoal !== ""
            onActivated: if (canProceed) step.continueRequested(step.trimmedGoal)
        }

        C.AbstractButton {
            id: skipButton
            objectName: "skipButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Skip")
            topPadding: 8
            bottomPadding: 8
            leftPadding: 16
            rightPadding: 16
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: clicked()
            activeFocusOnTab: true
            Keys.onSpacePressed: clicked()
            Keys.onReturnPressed: clicked()
            FocusRing { shown: parent.activeFocus }
            onClicked: step.continueRequested("")
            contentItem: Text {
                textFormat: Text.PlainText
                text: skipButton.text
                font.family: "Figtree"; font.pixelSize: 14
                color: Qt.rgba(0x89 / 255, 0x38 / 255, 0x0E / 255, 0.7)
            }
            background: null
            PointingHandCursor {}
        }
    }
}
