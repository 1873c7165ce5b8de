#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class AnalyticsService;
class AppState;
class Clock;
class ProcessCPUMonitor;
class SettingsStore;

// The application's own usage signals: the hourly "app_heartbeat" that
// describes the running application, and one "app_foreground_session" per
// period in which the application was active. Both drain the agent usage queue
// when the analytics client was configured at launch. Main thread only.
class AppHeartbeat : public QObject {
    Q_OBJECT
public:
    static constexpr int heartbeatIntervalSeconds = 3600;

    struct Dependencies {
        AnalyticsService& analytics;
        SettingsStore& settings;
        AppState& appState;
        ProcessCPUMonitor& cpuMonitor;
        const Clock& clock;
        std::function<bool()> analyticsConfigured;
        std::function<void()> drainAgentUsageQueue;
        // The desktop's colour preference (used for the "system" appearance).
        std::function<bool()> systemPrefersDark;
        std::optional<QDateTime> launchDate;
    };

    explicit AppHeartbeat(Dependencies dependencies, QObject* parent = nullptr);

    // Sends a heartbeat now, then every hour until stopHeartbeat().
    void startHeartbeat();
    void stopHeartbeat();
    void sendHeartbeat();
    // The heartbeat's properties. Takes (and so resets) the CPU monitor's
    // figures since the last heartbeat.
    QVariantMap heartbeatProperties();

    // The application counts as active from now on; follows the application's
    // state from here.
    void setupForegroundTracking();
    void applicationDidBecomeActive();
    void applicationDidResignActive();
    // Active begins a foreground period; any other state right after Active ends it.
    void applicationStateChanged(Qt::ApplicationState state);

    // Rounds to one decimal, halves away from zero.
    static double roundedToTenth(double value);

private:
    double now() const;
    void drainIfConfigured();

    Dependencies m_deps;
    QTimer m_heartbeatTimer;
    std::optional<double> m_foregroundStartTime;
    Qt::ApplicationState m_applicationState = Qt::ApplicationActive;
};
