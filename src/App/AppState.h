#pragma once

#include <QObject>

#include <optional>

class SettingsStore;

// The process-wide application state, used on the main thread: the recording
// flag with its persistence rule.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)
public:
    static AppState& shared();
    explicit AppState(SettingsStore& settings, QObject* parent = nullptr);

    static QString recordingKey() { return QStringLiteral("isRecording"); }

    bool isRecording() const { return m_isRecording; }
    // Sets the flag; stores it under "isRecording" while `shouldPersist` is on,
    // unless the change came through setRecording(…, persistPreference: false).
    void setIsRecording(bool value);
    void setRecording(bool value, const std::optional<QString>& analyticsReason, bool persistPreference);

    bool shouldPersist() const { return m_shouldPersist; }
    void setShouldPersist(bool persist) { m_shouldPersist = persist; }

    // The reason of the last change made through setRecording, taken once.
    std::optional<QString> takePendingRecordingAnalyticsReason();

signals:
    void isRecordingChanged(bool isRecording);

private:
    SettingsStore& m_settings;
    bool m_isRecording = false;
    bool m_shouldPersist = true;
    bool m_skipNextPersistence = false;
    std::optional<QString> m_pendingRecordingAnalyticsReason;
};
