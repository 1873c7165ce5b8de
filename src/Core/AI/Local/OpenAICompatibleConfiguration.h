#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class SettingsStore;

// Which kind of compatible endpoint the user set up.
enum class OpenAICompatiblePreset { openRouter, custom };

QList<OpenAICompatiblePreset> allOpenAICompatiblePresets();
QString openAICompatiblePresetText(OpenAICompatiblePreset preset); // "openrouter", "custom"
std::optional<OpenAICompatiblePreset> openAICompatiblePresetFromText(const QString& text);

// What the user configures for an OpenAI-compatible endpoint; the API key is
// kept apart, in the secret store item "openai_compatible". JSON keys
// "preset", "baseURL", "modelID", all required.
struct OpenAICompatibleConfiguration {
    OpenAICompatiblePreset preset = OpenAICompatiblePreset::custom;
    QString baseURL;
    QString modelID;

    // The gateway's API base.
    static QString openRouterBaseURL() { return QStringLiteral("https://openrouter.ai/api/v1"); }
    static OpenAICompatibleConfiguration openRouter(const QString& modelID);

    std::optional<QUrl> chatCompletionsURL() const;
    // Base URL and model id are not empty and the endpoint can be formed.
    bool isComplete() const;

    bool operator==(const OpenAICompatibleConfiguration&) const = default;
    QJsonObject toJson() const;
    static std::optional<OpenAICompatibleConfiguration> fromJson(const QJsonValue& json);
};

// The configuration under "llmOpenAICompatibleConfigurationV1" (JSON data).
namespace OpenAICompatiblePreferences {
inline QString storageKey() { return QStringLiteral("llmOpenAICompatibleConfigurationV1"); }
// None when nothing readable is stored.
std::optional<OpenAICompatibleConfiguration> load(const SettingsStore& settings);
// Stores and reads back; on a mismatch puts back what was stored and gives false.
bool save(const OpenAICompatibleConfiguration& configuration, SettingsStore& settings);
} // namespace OpenAICompatiblePreferences

// What the compatible provider and its transport run on.
struct OpenAICompatibleRuntimeConfiguration {
    QString endpoint;
    QString modelID;
    std::optional<QString> bearerToken;
    QString analyticsProvider = QStringLiteral("openai_compatible");

    OpenAICompatibleRuntimeConfiguration() = default;
    // The token trimmed (none when blank), the provider name trimmed
    // ("openai_compatible" when blank); base URL and model as they are.
    OpenAICompatibleRuntimeConfiguration(const OpenAICompatibleConfiguration& configuration,
                                         const std::optional<QString>& bearerToken,
                                         const QString& analyticsProvider = QStringLiteral("openai_compatible"));
};
