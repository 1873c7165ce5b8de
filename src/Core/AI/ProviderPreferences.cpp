#include "Core/AI/ProviderPreferences.h"

#include "Platform/SettingsStore.h"

#include <QJsonDocument>

void restoreSettingsValue(SettingsStore& settings, const QString& key, const QJsonValue& previous)
{
    if (previous.isUndefined())
        settings.remove(key);
    else
        settings.setValue(key, previous);
}

ActivityCardPromptOverrides PromptOverridePreferences::load(const SettingsStore& settings) const
{
    const std::optional<QByteArray> data = settings.dataValue(m_key);
    if (!data)
        return {};
    return ActivityCardPromptOverrides::fromJsonData(*data).value_or(ActivityCardPromptOverrides{});
}

void PromptOverridePreferences::saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings) const
{
    const QByteArray data = QJsonDocument(overrides.toJson()).toJson(QJsonDocument::Compact);
    const QJsonValue previous = settings.value(m_key);
    settings.setData(m_key, data);
    if (load(settings) == overrides)
        return;
    restoreSettingsValue(settings, m_key, previous);
    throw ProviderPromptPreferencesError(ProviderPromptPreferencesError::Kind::writeVerificationFailed);
}

ActivityCardPromptOverrides CodexPromptPreferences::load(const SettingsStore& settings)
{
    return preferences().load(settings);
}

void CodexPromptPreferences::saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings)
{
    preferences().saveVerified(overrides, settings);
}

ActivityCardPromptOverrides ClaudePromptPreferences::load(const SettingsStore& settings)
{
    return preferences().load(settings);
}

void ClaudePromptPreferences::saveVerified(const ActivityCardPromptOverrides& overrides, SettingsStore& settings)
{
    preferences().saveVerified(overrides, settings);
}

namespace {
const QString endpointKey = QStringLiteral("ombrixProviderEndpointV2");
}

std::optional<QString> OmbrixEndpointPreferences::load(const SettingsStore& settings)
{
    const QString text = settings.stringValue(endpointKey).value_or(QString()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void OmbrixEndpointPreferences::saveVerified(const std::optional<QString>& endpoint, SettingsStore& settings)
{
    const QString trimmed = endpoint.value_or(QString()).trimmed();
    const std::optional<QString> expected = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    const QJsonValue previous = settings.value(endpointKey);
    if (expected)
        settings.setString(endpointKey, *expected);
    else
        settings.remove(endpointKey);
    if (load(settings) == expected)
        return;
    restoreSettingsValue(settings, endpointKey, previous);
    throw OmbrixEndpointPreferencesError{};
}
