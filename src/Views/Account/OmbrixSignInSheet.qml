import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Settings

// The sign-in sheet: the e-mail step, then the six-digit code step, over a
// SignInSheetModel, 430 points wide. The sheet is always drawn light, fields
// included, whatever the window's appearance.
Rectangle {
    id: sheet
    property QtObject model: null
    readonly property bool dark: false
    readonly property var lightTheme: Theme.palette(false)
    readonly property var style: SettingsStyle.palette(dark)
    readonly property bool onCodeStep: model ? model.step === "code" : false
    readonly property bool busy: model ? model.isBusy : false

    width: 430
    implicitWidth: 430
    implicitHeight: content.implicitHeight + 52
    color: "white"

    Connections {
        target: sheet.model
        function onFocusRequested(field) {
            if (field === "code")
                codeField.forceActiveFocus()
            else
                emailField.forceActiveFocus()
        }
        // The model cleans the code; the field shows what it kept.
        function onChanged() {
            if (sheet.model && codeField.text !== sheet.model.verificationCode)
                codeField.text = sheet.model.verificationCode
        }
        function onFailureShown(text) { failureNotice.tell(text) }
    }
    // A failure is told to a screen reader as it comes, while the keyboard
    // stays where it is (the field, or the button pressed).
    ScreenReaderNotice {
        id: failureNotice
        objectName: "failureNotice"
    }

    Column {
        id: content
        x: 26
        y: 26
        width: parent.width - 52
        spacing: 20

        Column {
            width: parent.width
            spacing: 5
            Text {
                objectName: "sheetTitle"
                textFormat: Text.PlainText
                width: parent.width
                text: sheet.model ? sheet.model.title : qsTr("Sign in to Ombrix")
                color: sheet.style.text
                font.family: "Instrument Serif"
                font.pixelSize: 30
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "sheetSubtitle"
                textFormat: Text.PlainText
                width: parent.width
                text: sheet.model ? sheet.model.subtitle : ""
                color: sheet.style.secondary
                font.family: "Figtree"
                font.pixelSize: 13
                wrapMode: Text.WordWrap
            }
        }

        // E-mail step.
        Column {
            visible: !sheet.onCodeStep
            width: parent.width
            spacing: 14
            C.TextField {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: emailField
                objectName: "emailField"
                width: parent.width
                enabled: !sheet.busy
                placeholderText: "you@example.com"
                font.family: "Figtree"
                font.pixelSize: 14
                color: sheet.style.text
                placeholderTextColor: sheet.style.meta
                background: FieldBackground {}
                text: sheet.model ? sheet.model.emailAddress : ""
                onTextEdited: if (sheet.model) sheet.model.emailAddress = text
                onAccepted: if (sheet.model) sheet.model.sendCode()
                Accessible.name: qsTr("Email address")
            }
            Row {
                spacing: 10
                SettingsPrimaryButton {
                    objectName: "continueButton"
                    dark: sheet.dark
                    title: qsTr("Continue")
                    systemImage: "arrow.right"
                    isLoading: sheet.busy
                    isDisabled: !(sheet.model && sheet.model.canContinue)
                    onTriggered: sheet.model.sendCode()
                }
                SettingsSecondaryButton {
                    objectName: "cancelButton"
                    dark: sheet.dark
                    title: qsTr("Cancel")
                    isDisabled: sheet.busy
                    onTriggered: if (sheet.model) sheet.model.dismissRequested()
                }
            }
        }

        // Code step.
        Column {
            visible: sheet.onCodeStep
            width: parent.width
            spacing: 14
            C.TextField {
                FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                id: codeField
                objectName: "codeField"
                width: parent.width
                enabled: !sheet.busy
                placeholderText: "000000"
                color: sheet.style.text
                placeholderTextColor: sheet.style.meta
                horizontalAlignment: TextInput.AlignHCenter
                font.family: "monospace"
                font.pixelSize: 30
                font.weight: Font.DemiBold
                font.letterSpacing: 8
                topPadding: 10
                bottomPadding: 10
                leftPadding: 12
                rightPadding: 12
                onTextEdited: if (sheet.model) sheet.model.verificationCode = text
                onAccepted: if (sheet.model) sheet.model.verifyCode()
                Accessible.name: qsTr("Verification code")
                background: FieldBackground { radius: 8 }
            }
            Row {
                spacing: 10
                SettingsPrimaryButton {
                    objectName: "verifyButton"
                    dark: sheet.dark
                    title: qsTr("Verify")
                    systemImage: "checkmark"
                    isLoading: sheet.busy
                    isDisabled: !(sheet.model && sheet.model.canVerify)
                    onTriggered: sheet.model.verifyCode()
                }
                SettingsSecondaryButton {
                    objectName: "resendButton"
                    dark: sheet.dark
                    title: qsTr("Resend")
                    isDisabled: sheet.busy
                    onTriggered: if (sheet.model) sheet.model.resend()
                }
                SettingsSecondaryButton {
                    objectName: "changeEmailButton"
                    dark: sheet.dark
                    title: qsTr("Change email")
                    isDisabled: sheet.busy
                    onTriggered: if (sheet.model) sheet.model.changeEmail()
                }
            }
        }

        TextEdit {
            objectName: "sheetError"
            visible: sheet.model ? sheet.model.hasError : false
            width: parent.width
            text: sheet.model ? sheet.model.errorText : ""
            readOnly: true
            selectByMouse: true
            wrapMode: Text.WordWrap
            color: sheet.style.destructive
            font.family: "Figtree"
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Component.onCompleted: if (model) model.appear()

    component FieldBackground: Rectangle {
        implicitWidth: 200
        implicitHeight: 36
        radius: 6
        color: sheet.lightTheme.inputFill
        border.width: 1
        border.color: sheet.lightTheme.inputBorder
    }
}
