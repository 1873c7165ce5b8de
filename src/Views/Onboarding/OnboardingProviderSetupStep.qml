import QtQuick
import Ombrix.ProviderSetup

// The set-up wizard inside the flow: Back from its first page goes back to
// the choice of provider, and a completed set-up is handed to the flow, which
// stores the routing (false keeps the wizard open with its own message).
LLMProviderSetupView {
    id: wizard
    property var flowModel: null
    completeHandler: function(providerId) { return wizard.flowModel.completeSetup(providerId) }
}
