import QtQuick
import QtQuick.Controls as C
import Ombrix.Components
import Ombrix.Settings

// The Account tab of the settings: whether the person is signed in to the
// hosted service and as whom, "Sign in" (the sign-in sheet) or "Sign out",
// the manager's last error and the privacy-policy link; over an
// AccountSectionModel, refreshed each time the tab is shown.
Item {
    id: tab
    property QtObject model: null
    property bool dark: Theme.isDark
    readonly property var style: SettingsStyle.palette(dark)
    implicitWidth: 560
    implicitHeight: column.implicitHeight

    onVisibleChanged: if (visible && model) model.shown()
    Component.onCompleted: if (visible && model) model.shown()

    Column {
        id: column
        width: parent.width
        spacing: 44

        SettingsSection {
            width: parent.width
            dark: tab.dark
            title: qsTr("Account")
            subtitle: tab.model ? tab.model.sectionSubtitle : ""

            SettingsRow {
                objectName: "accountRow"
                width: parent.width
                dark: tab.dark
                label: qsTr("Ombrix account")
                subtitle: tab.model ? tab.model.rowSubtitle : ""
                showsDivider: tab.model ? tab.model.showsDivider : false

                Row {
                    spacing: 8
                    SettingsStatusDot {
                        objectName: "accountStatus"
                        dark: tab.dark
                        anchors.verticalCenter: parent.verticalCenter
                        state: tab.model ? tab.model.statusState : "warn"
                        label: tab.model ? tab.model.statusLabel : qsTr("Signed out")
                    }
                    SettingsPrimaryButton {
                        objectName: "signInButton"
                        dark: tab.dark
                        visible: tab.model ? tab.model.showsSignIn : false
                        anchors.verticalCenter: parent.verticalCenter
                        title: qsTr("Sign in")
                        systemImage: "person.crop.circle"
                        isLoading: tab.model ? tab.model.buttonIsLoading : false
                        onTriggered: if (tab.model) tab.model.pressAccountButton()
                    }
                    SettingsSecondaryButton {
                        objectName: "signOutButton"
                        dark: tab.dark
                        visible: tab.model ? tab.model.isSignedIn : false
                        anchors.verticalCenter: parent.verticalCenter
                        title: qsTr("Sign out")
                        systemImage: "rectangle.portrait.and.arrow.right"
                        isDisabled: tab.model ? tab.model.buttonIsDisabled : false
                        onTriggered: tab.model.pressAccountButton()
                    }
                }
            }
        }

        TextEdit {
            objectName: "accountError"
            visible: tab.model ? tab.model.hasError : false
            width: parent.width
            text: tab.model ? tab.model.errorText : ""
            readOnly: true
            selectByMouse: true
            wrapMode: Text.WordWrap
            color: tab.style.destructive
            font.family: "Figtree"
            font.pixelSize: 11
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        SettingsLinkButton {
            objectName: "privacyLink"
            dark: tab.dark
            title: qsTr("Privacy policy")
            systemImage: "lock"
            onTriggered: if (tab.model) tab.model.openPrivacyPolicy()
        }
    }

    // The sign-in sheet, modal over the tab's window, light whatever the
    // appearance. A screen reader reads its title and what it asks for as
    // the keyboard enters it, on its field.
    C.Popup {
        id: sheetPopup
        objectName: "signInPopup"
        modal: true
        padding: 0
        closePolicy: C.Popup.CloseOnEscape
        anchors.centerIn: C.Overlay.overlay
        visible: tab.model ? tab.model.isAuthSheetPresented : false
        onClosed: if (tab.model) tab.model.dismissSheet()
        contentItem: Loader {
            Accessible.role: Accessible.Dialog
            Accessible.name: tab.model && tab.model.sheet ? tab.model.sheet.title : ""
            Accessible.description: tab.model && tab.model.sheet ? tab.model.sheet.subtitle : ""
            active: tab.model ? tab.model.isAuthSheetPresented : false
            sourceComponent: OmbrixSignInSheet { model: tab.model ? tab.model.sheet : null }
        }
    }
}
