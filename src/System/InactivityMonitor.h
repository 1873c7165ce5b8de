#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

class Clock;
class SettingsStore;

// Decides when the person has been away from the application long enough for
// the main window to return to the present: it notes their key presses,
// clicks and scrolling inside the application, checks the time since the last
// one while the application is active, and raises `pendingReset`. The main
// window resets itself and then calls markHandledIfPending(). Main thread only.
class InactivityMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pendingReset READ pendingReset NOTIFY pendingResetChanged)
public:
    static QString secondsOverrideKey() { return QStringLiteral("idleResetSecondsOverride"); }
    static QString legacyMinutesKey() { return QStringLiteral("idleResetMinutes"); }
    static constexpr double defaultThresholdSeconds = 900.0;

    static InactivityMonitor& shared();
    InactivityMonitor(SettingsStore& settings, const Clock& clock, QObject* parent = nullptr);
    ~InactivityMonitor() override;

    bool pendingReset() const { return m_pendingReset; }
    // "idleResetSecondsOverride" when above 0, else "idleResetMinutes" × 60
    // when above 0, else 900 s; read afresh at every use.
    double thresholdSeconds() const;
    // The idle check's period: half the threshold, kept within 5–60 s.
    static int checkIntervalSeconds(double thresholdSeconds);

    // Watches the application's input and its active state, and starts the
    // periodic check when it is active now. Calling it again installs nothing twice.
    void start();
    Q_INVOKABLE void markHandledIfPending();

    // Steps the application's events drive; public so that tests drive them.
    void handleInteraction();
    void applicationStateChanged(Qt::ApplicationState state);
    void checkIdle();
    bool isChecking() const { return m_checkTimer.isActive(); }
    int checkTimerIntervalMs() const { return m_checkTimer.interval(); }

signals:
    void pendingResetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startTimer();
    void stopTimer();
    void setPendingReset(bool value);

    SettingsStore& m_settings;
    const Clock& m_clock;
    bool m_pendingReset = false;
    QDateTime m_lastInteractionAt;
    std::optional<QDateTime> m_lastResetAt;
    QTimer m_checkTimer;
    QMetaObject::Connection m_stateObserver;
};
