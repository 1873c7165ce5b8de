#pragma once

#include "Core/AI/Gemini/GeminiModelPreference.h"
#include "Core/AI/Local/LocalEngine.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"
#include "Core/Storage/LLMTypes.h"

#include <QString>

#include <functional>

class KeychainManager;
class QObject;
class SettingsStore;

// What a completed provider set-up stores, as the wizard holds it when the
// person finishes. Keys are given as typed; the save cleans them.
struct ProviderSetupSaveRequest {
    // The provider the wizard was opened for: it decides what is written.
    LLMProviderID opened = LLMProviderID::gemini;
    // The provider marked set up (the agent tool the person switched to).
    LLMProviderID provider = LLMProviderID::gemini;
    QString geminiAPIKey; // empty: the stored key stays
    GeminiModel geminiModel = GeminiModel::flash38;
    LocalEngine localEngine = LocalEngine::lmstudio;
    QString localBaseURL;
    QString localModelId;
    QString localAPIKey;      // blank: the stored key is removed
    OpenAICompatibleConfiguration compatible;
    QString compatibleAPIKey; // blank: the stored key is removed
};

// How a save ended.
enum class ProviderSetupSaveFailure {
    none,
    secretStoreRefused,      // the keyring refused a key
    noSecretService,         // a key to keep, and no keyring on the session bus to keep it in
    incompleteEndpoint,      // the compatible endpoint lacks its address or model
    endpointNotSaved,        // the endpoint configuration did not stick
    setupNotMarked,          // the provider's set-up flag did not stick
};

// The save transaction of the provider set-up: the provider's keys go to the
// secret store first (on the keychain queue, never the calling thread), then
// its settings and its set-up flag. When any write fails, what was already
// written is put back, keys included, before the outcome is told. The host
// takes the provider into its routing once the save has succeeded.
namespace ProviderSetupSaver {

// Runs the save and calls `done` on the GUI thread with the outcome, unless
// `context` is gone by then. An incomplete endpoint ends at once, before
// anything is written.
void save(SettingsStore& settings, KeychainManager& keychain, const ProviderSetupSaveRequest& request,
          QObject* context, std::function<void(ProviderSetupSaveFailure)> done);

} // namespace ProviderSetupSaver
