import QtQuick

// "One quick question": where the user first heard of Ombrix. The survey
// picks the answer; Continue stays at 0.4 opacity and takes no clicks until
// the answer is complete, then reports the option's analytics value and the
// trimmed detail ("" for an answer without one). The step stores nothing.
Item {
    id: step
    signal continueRequested(string option, string detail)

    readonly property alias selectedReferral: survey.selectedReferral
    readonly property alias referralDetail: survey.customReferral
    readonly property bool canContinue: survey.canSubmit

    implicitWidth: 900
    implicitHeight: content.implicitHeight

    function continueIfComplete() {
        if (!survey.canSubmit)
            return
        continueRequested(survey.selectedReferral, survey.surveyModel.reportedDetail())
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: parent.width
        spacing: 0

        Item { width: 1; height: 39 }
        Text {
            objectName: "referralTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(708, parent.width)
            text: qsTr("One quick question")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: "Instrument Serif"
            font.pixelSize: 40
            font.letterSpacing: -1.2
            lineHeightMode: Text.FixedHeight
            lineHeight: titleMetrics.height + 8
            color: "#492304"
            FontMetrics { id: titleMetrics; font.family: "Instrument Serif"; font.pixelSize: 40 }
        }
        Item { width: 1; height: 48 }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(720, parent.width - 48)
            height: survey.implicitHeight
            ReferralSurveyView {
                id: survey
                width: parent.width
                prompt: qsTr("Where did you first hear about Ombrix?")
                submitLabel: qsTr("Submit")
                showsThankYou: false
                showSubmitButton: false
            }
        }
        OnboardingPrimaryButton {
            objectName: "referralContinue"
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth
            height: implicitHeight
            text: qsTr("Continue")
            canProceed: step.canContinue
            onActivated: step.continueIfComplete()
        }
        Item { width: 1; height: 60 }
    }
}
