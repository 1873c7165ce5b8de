#pragma once

#include <QString>

// The names under which the providers' secrets and settings are kept. Files
// already written rely on them: they never change.
namespace ProviderKeyNames {

// Items of the secret store.
inline QString geminiSecret() { return QStringLiteral("gemini"); }
inline QString compatibleSecret() { return QStringLiteral("openai_compatible"); }

// Settings of the local model server.
inline QString localEngine() { return QStringLiteral("llmLocalEngine"); }
inline QString localBaseURL() { return QStringLiteral("llmLocalBaseURL"); }
inline QString localModelId() { return QStringLiteral("llmLocalModelId"); }
inline QString localModelPreset() { return QStringLiteral("llmLocalModelPreset"); }

} // namespace ProviderKeyNames
