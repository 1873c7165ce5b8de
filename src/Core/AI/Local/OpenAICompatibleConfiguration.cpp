#include "Core/AI/Local/OpenAICompatibleConfiguration.h"

#include "Core/AI/Local/LocalEndpointUtilities.h"
#include "Platform/SettingsStore.h"

#include <QJsonDocument>

QList<OpenAICompatiblePreset> allOpenAICompatiblePresets()
{
    return {OpenAICompatiblePreset::openRouter, OpenAICompatiblePreset::custom};
}

QString openAICompatiblePresetText(OpenAICompatiblePreset preset)
{
    return preset == OpenAICompatiblePreset::openRouter ? QStringLiteral("openrouter") : QStringLiteral("custom");
}

std::optional<OpenAICompatiblePreset> openAICompatiblePresetFromText(const QString& text)
{
    for (const OpenAICompatiblePreset preset : allOpenAICompatiblePresets()) {
        if (openAICompatiblePresetText(preset) == text)
            return preset;
    }
    return std::nullopt;
}

OpenAICompatibleConfiguration OpenAICompatibleConfiguration::openRouter(const QString& modelID)
{
    return {OpenAICompatiblePreset::openRouter, openRouterBaseURL().trimmed(), modelID.trimmed()};
}

std::optional<QUrl> OpenAICompatibleConfiguration::chatCompletionsURL() const
{
    return LocalEndpointUtilities::chatCompletionsURL(baseURL);
}

bool OpenAICompatibleConfiguration::isComplete() const
{
    return !baseURL.isEmpty() && !modelID.isEmpty() && chatCompletionsURL().has_value();
}

QJsonObject OpenAICompatibleConfiguration::toJson() const
{
    return {{QStringLiteral("preset"), openAICompatiblePresetText(preset)},
            {QStringLiteral("baseURL"), baseURL},
            {QStringLiteral("modelID"), modelID}};
}

std::optional<OpenAICompatibleConfiguration> OpenAICompatibleConfiguration::fromJson(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QJsonValue preset = object.value(QStringLiteral("preset"));
    const QJsonValue baseURL = object.value(QStringLiteral("baseURL"));
    const QJsonValue modelID = object.value(QStringLiteral("modelID"));
    if (!json.isObject() || !preset.isString() || !baseURL.isString() || !modelID.isString())
        return std::nullopt;
    const std::optional<OpenAICompatiblePreset> kind = openAICompatiblePresetFromText(preset.toString());
    if (!kind)
        return std::nullopt;
    return OpenAICompatibleConfiguration{*kind, baseURL.toString(), modelID.toString()};
}

namespace OpenAICompatiblePreferences {

std::optional<OpenAICompatibleConfiguration> load(const SettingsStore& settings)
{
    const std::optional<QByteArray> data = settings.dataValue(storageKey());
    if (!data)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return OpenAICompatibleConfiguration::fromJson(document.object());
}

bool save(const OpenAICompatibleConfiguration& configuration, SettingsStore& settings)
{
    const QJsonValue previous = settings.value(storageKey());
    settings.setData(storageKey(), QJsonDocument(configuration.toJson()).toJson(QJsonDocument::Compact));
    if (load(settings) == configuration)
        return true;
    if (previous.isUndefined())
        settings.remove(storageKey());
    else
        settings.setValue(storageKey(), previous);
    return false;
}

} // namespace OpenAICompatiblePreferences

OpenAICompatibleRuntimeConfiguration::OpenAICompatibleRuntimeConfiguration(
    const OpenAICompatibleConfiguration& configuration, const std::optional<QString>& token, const QString& provider)
    : endpoint(configuration.baseURL), modelID(configuration.modelID)
{
    if (token && !token->trimmed().isEmpty())
        bearerToken = token->trimmed();
    const QString name = provider.trimmed();
    analyticsProvider = name.isEmpty() ? QStringLiteral("openai_compatible") : name;
}
