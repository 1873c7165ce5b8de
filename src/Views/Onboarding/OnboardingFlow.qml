import QtQuick
import Ombrix.Components

// The first-run flow: the backdrop, the current step's view and the progress
// ring in the bottom-left corner. The model (`flowModel`, the window's
// "onboardingFlow") picks the step and everything it stores; each step's view
// only reports back through its signals.
Item {
    id: flow
    property var flowModel: onboardingFlow

    Loader {
        id: backdrop
        anchors.fill: parent
        source: "OnboardingBackdrop.qml"
    }

    Item {
        id: stage
        anchors.fill: parent

        Loader {
            id: stepLoader
            objectName: "stepLoader"
            anchors.fill: parent
            // The intro and role steps fade in as they come.
            opacity: 1
            NumberAnimation on opacity {
                id: fadeIn
                running: false
                from: 0
                to: 1
                duration: 500
                easing.type: Easing.InOutQuad
            }
            // The keyboard goes to the new step's primary control (the step's
            // `primaryControl`, or else its first), as the one that led here
            // went with the step before: once it shows, as a step fades in
            // from nothing.
            onLoaded: {
                if (flow.flowModel.fadesStep)
                    fadeIn.restart()
                stepFocus.passFocusOnceShown(item.primaryControl ? item.primaryControl : item)
                flow.flowModel.stepShown()
            }
        }
        FocusHandOff { id: stepFocus }

        // The steps' signals, whichever step is on screen.
        Connections {
            target: stepLoader.item
            ignoreUnknownSignals: true
            function onPlaybackStarted() { flow.flowModel.introPlaybackStarted() }
            function onPlaybackCompleted(reason) { flow.flowModel.introPlaybackCompleted(reason) }
            function onContinueRequested(first, second) {
                flow.flowModel.stepContinued(first, second === undefined ? "" : second)
            }
            function onProviderSelected(providerId) { flow.flowModel.selectProvider(providerId) }
            function onBackRequested() { flow.flowModel.stepBack() }
            function onNextRequested() { flow.flowModel.stepNext() }
            function onFinishRequested() { flow.flowModel.finish() }
        }

        Loader {
            id: ring
            objectName: "progressRing"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 140
            height: 140
            source: "ProgressRingView.qml"
            opacity: flow.flowModel.showsProgressRing ? 1 : 0
            enabled: false // clicks reach the step beneath
            Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
            onLoaded: {
                item.totalSegments = Qt.binding(function() { return flow.flowModel.totalSegments })
                item.filledSegments = Qt.binding(function() { return flow.flowModel.filledSegments })
            }
        }
    }

    function loadStep() {
        stepLoader.setSource(Qt.resolvedUrl(flow.flowModel.stepView), flow.flowModel.stepProperties)
    }

    Connections {
        target: flow.flowModel
        function onStepChanged() { flow.loadStep() }
        function onSetupSaved(notice) { setupSaved.tellOnceFocusSettles(notice) }
        function onRoutingSaveErrorChanged() {
            if (flow.flowModel.showsRoutingSaveError)
                routingAlert.open()
            else
                routingAlert.close()
        }
    }

    Component.onCompleted: {
        flow.flowModel.restoreSavedStep()
        flow.loadStep()
    }

    // A set-up that saved says so once the flow has moved on and the next
    // step has the keyboard.
    ScreenReaderNotice {
        id: setupSaved
        objectName: "setupSavedNotice"
    }

    // "Couldn't save your provider": a single OK clears it.
    ModalAlert {
        id: routingAlert
        objectName: "routingAlert"
        title: qsTr("Couldn't save your provider")
        message: flow.flowModel.routingSaveErrorMessage !== "" ? flow.flowModel.routingSaveErrorMessage
                                                                : qsTr("Please try again.")
        borderColor: "#E4D3C2"
        messageSize: 14
        messageColor: "#555555"
        onClosed: flow.flowModel.dismissRoutingSaveError()
    }
}
