import QtQuick
import QtQuick.Controls as C
import Ombrix.Components

// "What do you do for work?": the roles as chips in two rows, a text field
// for "Other", and Continue, which hands the chosen (or typed) role over.
Item {
    id: step
    property var roles: []
    signal continueRequested(string role)

    property string selectedRole: ""
    property string otherText: ""
    readonly property bool otherSelected: selectedRole === "Other"
    readonly property string resolvedRole: onboardingFlow.resolvedRole(selectedRole, otherText)

    // A role's title in the person's language; the value handed over stays English.
    function roleTitle(role) {
        switch (role) {
        case "Software Engineer": return qsTr("Software Engineer")
        case "Founder / Executive": return qsTr("Founder / Executive")
        case "Designer": return qsTr("Designer")
        case "Student": return qsTr("Student")
        case "Product Manager": return qsTr("Product Manager")
        case "Data Scientist": return qsTr("Data Scientist")
        case "Other": return qsTr("Other")
        default: return role
        }
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 0

        Item { width: 1; height: 39 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(708, column.width)
            text: qsTr("Help Ombrix understand your work patterns better.")
            font.family: "Instrument Serif"
            font.pixelSize: 40
            font.letterSpacing: -1.2
            lineHeightMode: Text.FixedHeight
            lineHeight: fontMetrics.height + 8
            color: "#424242"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
            FontMetrics { id: fontMetrics; font.family: "Instrument Serif"; font.pixelSize: 40 }
        }
        Item { width: 1; height: 60 }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 24
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("What do you do for work?")
                    font.family: "Figtree"; font.pixelSize: 20
                    color: "#634D42"
                    horizontalAlignment: Text.AlignHCenter
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, column.width - 40)
                    text: qsTr("This will help Ombrix generate categories that are most helpful to you.")
                    font.family: "Figtree"; font.pixelSize: 20
                    color: "#634D42"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Repeater {
                    model: [step.roles.slice(0, 4), step.roles.slice(4)]
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        Repeater {
                            model: modelData
                            // Read as a radio button: a screen reader says
                            // which role is chosen.
                            ChoiceButton {
                                id: chip
                                chosen: step.selectedRole === modelData
                                text: step.roleTitle(modelData)
                                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                                padding: 0
                                leftPadding: 20
                                rightPadding: 20
                                topPadding: 8
                                bottomPadding: 8
                                onPicked: step.selectedRole = modelData
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    text: chip.text
                                    font.family: "Figtree"; font.pixelSize: 16
                                    color: "#634D42"
                                }
                                background: Rectangle {
                                    radius: height / 2
                                    color: chip.chosen ? Qt.rgba(1, 0.898, 0.812, 0.4) : Qt.rgba(1, 1, 1, 0.4)
                                    border.width: 1
                                    border.color: chip.chosen ? "#FFCCA7" : "#E4D3C2"
                                    SoftShadow {
                                        anchors.fill: parent
                                        anchors.margins: -margin
                                        cornerRadius: parent.radius
                                        blur: chip.chosen ? 3 : 2
                                        color: chip.chosen ? Qt.rgba(1, 0.416, 0, 0.5) : Qt.rgba(0.686, 0.447, 0.275, 0.15)
                                    }
                                }
                                PointingHandCursor {}
                                FocusRing { cornerRadius: chip.height / 2 }
                            }
                        }
                    }
                }
            }
        }

        // Only while "Other" is chosen: what the person types instead.
        Item {
            id: otherBlock
            anchors.horizontalCenter: parent.horizontalCenter
            width: otherColumn.width
            height: step.otherSelected ? otherColumn.height + 32 : 0
            opacity: step.otherSelected ? 1 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            Column {
                id: otherColumn
                y: 32
                spacing: 16
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Please specify")
                    font.family: "Figtree"; font.pixelSize: 20
                    color: "#634D42"
                }
                C.TextField {
                    FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                    id: otherField
                    objectName: "otherRoleField"
                    width: 353
                    height: 34
                    leftPadding: 12
                    rightPadding: 12
                    font.family: "Figtree"; font.pixelSize: 16
                    color: "#634D42"
                    visible: step.otherSelected
                    text: step.otherText
                    onTextEdited: step.otherText = text
                    Accessible.name: qsTr("Please specify")
                    background: Rectangle {
                        radius: 5
                        color: Qt.rgba(1, 1, 1, 0.4)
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
                }
            }
        }
    }

    OnboardingPrimaryButton {
        objectName: "continueButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        text: qsTr("Continue")
        canProceed: step.resolvedRole !== ""
        onActivated: if (canProceed) step.continueRequested(step.resolvedRole)
    }
}
