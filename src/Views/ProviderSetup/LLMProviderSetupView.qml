import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Ombrix.Components
import Ombrix.ProviderSetup

// The provider set-up wizard: a header (Back and the title), the list of steps
// on the left, the current step on the right and the next button in the
// bottom-right corner. Hosts set `providerType` (a provider id such as
// "gemini"), react to `backRequested()`, and give `completeHandler`, a
// function(providerId) that returns whether the host took the provider.
// Always drawn light.
Item {
    id: wizard
    property string providerType: "gemini"
    property real sidebarWidth: 190
    property real fixedOffset: 42
    property real contentGap: 76
    property var completeHandler: null
    signal backRequested()
    // After a completed set-up that the host took, with what a screen reader
    // is to be told of it (`savedNotice`): the host tells it, once the
    // set-up has gone and the keyboard has gone on.
    signal completed(string providerId, string savedNotice)

    readonly property alias setupState: setup
    // Where the keyboard goes on a step: the next button, or the step's first
    // control while the next button cannot be pressed (a test not passed yet).
    readonly property Item primaryControl: nextButton.enabled ? nextButton : stepContent
    property real sidebarOpacity: 0
    property real contentOpacity: 0
    readonly property color textColor: "#333333"

    ProviderSetupState { id: setup }

    function handleBack() {
        if (setup.currentStepIndex === 0)
            wizard.backRequested()
        else
            setup.goBack()
    }
    function handleContinue() {
        if (setup.isLastStep) {
            completeSetup()
            return
        }
        setup.markCurrentStepCompleted()
        setup.goNext()
    }
    function completeSetup() {
        setup.saveConfiguration(wizard.providerType)
    }
    // The save runs off the window's thread; the host takes the provider once it is stored.
    Connections {
        target: setup
        function onSaveFinished(saved, provider) {
            if (!saved)
                return
            const taken = typeof wizard.completeHandler === "function" ? wizard.completeHandler(provider) : true
            if (taken)
                wizard.completed(provider, setup.savedNotice)
            else
                setup.reportRoutingFailure()
        }
        function onLastStepReached(notice) { stepNotice.tell(notice) }
    }
    // The last step as it is reached: the keyboard stays on the next button,
    // which now saves, and a screen reader is told the step and that button.
    ScreenReaderNotice {
        id: stepNotice
        objectName: "stepNotice"
    }

    Component.onCompleted: {
        setup.configureSteps(wizard.providerType)
        sidebarOpacity = 1
        contentFade.start()
    }
    onVisibleChanged: if (visible) setup.configureSteps(wizard.providerType)
    // A host that loads the view first and names the provider after.
    onProviderTypeChanged: setup.configureSteps(wizard.providerType)
    Behavior on sidebarOpacity { NumberAnimation { duration: 400; easing.type: Easing.OutQuad } }
    Behavior on contentOpacity { NumberAnimation { duration: 400; easing.type: Easing.OutQuad } }
    Timer { id: contentFade; interval: 200; onTriggered: wizard.contentOpacity = 1 }

    // Header: Back and the title.
    Row {
        id: header
        x: wizard.fixedOffset
        y: 30
        height: 34
        spacing: wizard.contentGap
        Item {
            width: wizard.sidebarWidth
            height: parent.height
            C.AbstractButton {
                id: backButton
                objectName: "backButton"
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Back")
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: wizard.handleBack()
                activeFocusOnTab: true
                Keys.onSpacePressed: wizard.handleBack()
                Keys.onReturnPressed: wizard.handleBack()
                FocusRing { shown: parent.activeFocus }
                onClicked: wizard.handleBack()
                scale: pressed ? 0.97 : 1
                Behavior on scale { OmbrixSpring { response: 0.24; dampingFraction: 0.82 } }
                background: Item {}
                contentItem: Row {
                    spacing: 8
                    SymbolImage { name: "chevron.left"; color: "#634342"; size: 15; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: qsTr("Back")
                        color: "#634342"
                        font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                PointingHandCursor {}
            }
        }
        Text {
            objectName: "headerTitle"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: setup.headerTitle
            color: wizard.textColor
            font.family: "Figtree"; font.pixelSize: 28; font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    // Main row: the steps, then the current step.
    SetupSidebarView {
        id: sidebar
        objectName: "sidebar"
        x: wizard.fixedOffset
        y: header.y + header.height + 24
        width: wizard.sidebarWidth
        opacity: wizard.sidebarOpacity
        steps: setup.steps
        currentStepId: setup.currentStepId
        isStepCompleted: function(id) { setup.steps; setup.currentStepId; return setup.stepLooksCompleted(id) }
        onStepSelected: (id) => setup.navigateToStep(id)
    }
    Flickable {
        id: contentArea
        x: sidebar.x + wizard.sidebarWidth + wizard.contentGap
        y: sidebar.y
        width: Math.min(638, wizard.width - x - 40)
        height: wizard.height - y - 110
        contentHeight: stepContent.implicitHeight
        clip: true
        opacity: wizard.contentOpacity
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {}
        SetupStepContent {
            id: stepContent
            width: contentArea.width
            setupState: setup
            providerType: wizard.providerType
        }
    }

    // The next button.
    SurfaceButton {
        id: nextButton
        objectName: "nextButton"
        anchors.right: parent.right
        anchors.rightMargin: 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 38
        readonly property bool allowed: !setup.isSaving && (setup.isLastStep || setup.canContinue)
        text: setup.nextButtonText
        // Enabled while the save runs too, read as "Saving…", and pressed to
        // no effect then (`allowed`): a disabled button lets go of the
        // keyboard, which Settings' sheet would put on its first control
        // (Back), where the alert of a save that failed would give it back.
        enabled: setup.isLastStep || setup.canContinue
        opacity: wizard.contentOpacity * (allowed ? 1 : 0.5)
        fillColor: "#FF9F6F"
        foregroundColor: "white"
        borderColor: "#F4C8B1"
        cornerRadius: 200
        horizontalPadding: 40
        verticalPadding: 16
        innerGlowColor: Qt.rgba(1, 0.863, 0.796, 0.9)
        onActivated: if (allowed) wizard.handleContinue()
        Item { width: 6; height: 1 }
        Text {
            textFormat: Text.PlainText
            text: nextButton.text
            color: nextButton.labelColor
            font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
        SymbolImage {
            visible: !setup.isLastStep && setup.nextButtonText === qsTr("Next")
            name: "chevron.right"
            color: nextButton.labelColor
            size: 15
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // "Couldn't finish setup", shown while the state holds a save error.
    Connections {
        target: setup
        function onChanged() {
            if (setup.hasSaveError && !alert.opened)
                alert.open()
            else if (!setup.hasSaveError && alert.opened)
                alert.close()
        }
    }
    ModalAlert {
        id: alert
        objectName: "saveAlert"
        title: qsTr("Couldn't finish setup")
        message: setup.saveErrorMessage.length > 0 ? setup.saveErrorMessage : qsTr("Please try again.")
        onClosed: if (setup.hasSaveError) setup.dismissSaveError()
    }
}
