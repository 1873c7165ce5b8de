#include "System/AppState.h"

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
    else
        m_pendingRecordingAnalyticsReason.reset(); // no change to report: the reason must not outlive it
}

void AppState::setRecording(bool value, const std::optional<QString>& analyticsReason, bool persistPreference)
{
    m_pendingRecordingAnalyticsReason = analyticsReason;
    m_skipNextPersistence = !persistPreference;
    setIsRecording(value);
}

bool AppState::keepPreference(bool value) { return m_settings.setValue(recordingKey(), value); }

std::optional<bool> AppState::getSavedPreference() const
{
    if (!m_settings.contains(recordingKey()))
        return std::nullopt;
    return m_settings.boolValue(recordingKey(), false);
}

std::optional<QString> AppState::consumePendingRecordingAnalyticsReason()
{
    return std::exchange(m_pendingRecordingAnalyticsReason, std::nullopt);
}

void AppState::updateCurrentUIContext(const QString& tabName, const std::optional<QString>& timelineMode)
{
    const std::optional<QString> mode = tabName == QLatin1String("timeline") ? timelineMode : std::nullopt;
    const bool tabChanged = m_currentTabName != tabName;
    const bool modeChanged = m_currentTimelineMode != mode;
    m_currentTabName = tabName;
    m_currentTimelineMode = mode;
    if (tabChanged)
        emit currentTabNameChanged();
    if (modeChanged)
        emit currentTimelineModeChanged();
}
