#include "App/AppState.h"

#include "Platform/SettingsStore.h"

AppState& AppState::shared()
{
    static AppState* state = new AppState(SettingsStore::standard());
    return *state;
}

AppState::AppState(SettingsStore& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

void AppState::setIsRecording(bool value)
{
    const bool changed = value != m_isRecording;
    m_isRecording = value;
    if (m_shouldPersist && !m_skipNextPersistence)
        m_settings.setBool(recordingKey(), value);
    m_skipNextPersistence = false;
    if (changed)
        emit isRecordingChanged(value);
}

void AppState::setRecording(bool value, const std::optional<QString>& analyticsReason, bool persistPreference)
{
    m_pendingRecordingAnalyticsReason = analyticsReason;
    m_skipNextPersistence = !persistPreference;
    setIsRecording(value);
}

std::optional<QString> AppState::takePendingRecordingAnalyticsReason()
{
    return std::exchange(m_pendingRecordingAnalyticsReason, std::nullopt);
}
