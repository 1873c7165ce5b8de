#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class SettingsStore;

// The process-wide application state, used on the main thread: the recording
// flag with the rule that decides when a change of it is remembered across
// launches, a one-shot reason for the next change (for analytics), and the
// interface context (current tab and timeline mode) that the heartbeat reports.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)
    // Undefined while none was reported.
    Q_PROPERTY(QVariant currentTabName READ currentTabNameValue NOTIFY currentTabNameChanged)
    Q_PROPERTY(QVariant currentTimelineMode READ currentTimelineModeValue NOTIFY currentTimelineModeChanged)
public:
    static AppState& shared();
    explicit AppState(SettingsStore& settings, QObject* parent = nullptr);

    static QString recordingKey() { return QStringLiteral("isRecording"); }

    bool isRecording() const { return m_isRecording; }
    // Sets the flag. Every assignment, also of the same value, stores it under
    // "isRecording" once persistence is enabled, unless the assignment was made
    // through setRecording(…, persistPreference: false). The value is stored
    // before isRecordingChanged is emitted (only on a change), so a receiver that
    // sets the flag again is not overwritten by this assignment's store. An
    // assignment that changes nothing drops the pending reason.
    void setIsRecording(bool value);
    // The normal way to change the flag: `analyticsReason` becomes the pending
    // reason (also when none), `persistPreference` false keeps exactly this
    // assignment from being stored.
    void setRecording(bool value, const std::optional<QString>& analyticsReason, bool persistPreference);

    // Stores `value` under "isRecording" for the next launch, the flag left as
    // it is (the quit is under way): the caller applies the persistence rule.
    // False when the settings could not be written.
    bool keepPreference(bool value);

    // The saved preference: none when the store holds nothing under "isRecording".
    std::optional<bool> getSavedPreference() const;

    bool shouldPersist() const { return m_shouldPersist; }
    // Allows changes of the flag to be stored, for the rest of the run.
    void enablePersistence() { m_shouldPersist = true; }

    // The reason of the last setRecording, cleared by this call.
    std::optional<QString> consumePendingRecordingAnalyticsReason();

    std::optional<QString> currentTabName() const { return m_currentTabName; }
    std::optional<QString> currentTimelineMode() const { return m_currentTimelineMode; }
    // The main window's tab; the timeline mode is kept only for the tab "timeline".
    void updateCurrentUIContext(const QString& tabName, const std::optional<QString>& timelineMode);

signals:
    void isRecordingChanged(bool isRecording);
    void currentTabNameChanged();
    void currentTimelineModeChanged();

private:
    QVariant currentTabNameValue() const { return m_currentTabName ? QVariant(*m_currentTabName) : QVariant(); }
    QVariant currentTimelineModeValue() const
    {
        return m_currentTimelineMode ? QVariant(*m_currentTimelineMode) : QVariant();
    }

    SettingsStore& m_settings;
    bool m_shouldPersist = false;
    bool m_skipNextPersistence = false;
    std::optional<QString> m_pendingRecordingAnalyticsReason;
    std::optional<QString> m_currentTabName;
    std::optional<QString> m_currentTimelineMode;
    bool m_isRecording = false;
};
