#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <optional>

class AnalyticsService;
class AppState;
class Clock;

// How long a pause lasts.
enum class PauseDuration { minutes15, minutes30, hour1, indefinite };
namespace PauseDurations {
// 900, 1800, 3600 seconds; none for an indefinite pause.
std::optional<int> timeInterval(PauseDuration duration);
QString analyticsValue(PauseDuration duration); // "15_mins", "30_mins", "1_hour", "indefinite"
} // namespace PauseDurations

// The process-wide pause state of recording: paused until a moment, or paused
// without an end. During a timed pause `changed` is emitted once a second (for
// countdowns) and the first tick at or after the end resumes recording.
// Main thread only.
class PauseManager : public QObject {
    Q_OBJECT
public:
    static PauseManager& shared();
    explicit PauseManager(QObject* parent = nullptr);
    // With the application state it switches recording in, the analytics it
    // reports to and its clock (each the process's own when null).
    PauseManager(AppState* appState, AnalyticsService* analytics, const Clock* clock, QObject* parent = nullptr);

    std::optional<QDateTime> pauseEndTime() const { return m_pauseEndTime; }
    bool isPausedIndefinitely() const { return m_isPausedIndefinitely; }
    bool isPaused() const { return m_isPausedIndefinitely || m_pauseEndTime.has_value(); }
    // Whole seconds until the end of a timed pause, rounded up; 0 once it has
    // passed; none without an end time.
    std::optional<int> remainingSeconds() const;

    // Starts or replaces a pause and switches recording off ("source" is
    // "main_app", "menu_bar" or "deeplink"). A timed pause leaves the saved
    // recording preference alone; an indefinite one saves it as off.
    void pause(PauseDuration duration, const QString& source);
    // Ends any pause and switches recording on (saved).
    void resume(const QString& source);

    // A pause that ends at `endTime`.
    void pauseUntil(const QDateTime& endTime);
    // A pause without an end.
    void pauseIndefinitely();
    // No pause any more: clears the end time and the indefinite flag.
    void clearPauseState();

signals:
    void changed();

private:
    void setState(std::optional<QDateTime> endTime, bool indefinitely);
    void tick();
    QDateTime now() const;

    AppState* m_appState = nullptr;
    AnalyticsService* m_analytics = nullptr;
    const Clock* m_clock = nullptr;
    std::optional<QDateTime> m_pauseEndTime;
    bool m_isPausedIndefinitely = false;
    std::optional<PauseDuration> m_currentPauseDuration;
    QTimer m_timer;
};
