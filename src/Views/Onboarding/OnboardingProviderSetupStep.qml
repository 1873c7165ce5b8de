import QtQuick
import Ombrix.Components
import Ombrix.ProviderSetup

// The set-up wizard inside the flow: Back from its first page goes back to
// the choice of provider, and a completed set-up is handed to the flow, which
// stores the routing (false keeps the wizard open with its own message) and,
// having moved on, tells a screen reader the set-up's words for it.
LLMProviderSetupView {
    id: wizard
    property var flowModel: null
    completeHandler: function(providerId) { return wizard.flowModel.completeSetup(providerId, wizard.setupState.savedNotice) }

    // The next button that led to a step whose test has not passed yet can
    // no longer be pressed: the keyboard goes on to that step's first
    // control, unless it is on another control already.
    onPrimaryControlChanged: {
        const now = wizard.Window.activeFocusItem
        if (!now || !now.activeFocusOnTab || !now.visible || !now.enabled)
            stepFocus.passFocusOnceShown(primaryControl)
    }
    FocusHandOff { id: stepFocus }
}
