#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <optional>

class AnalyticsService;
class AppState;
class Clock;
class SessionEvents;
class SettingsStore;

// How long recording pauses.
enum class PauseDuration { minutes15, minutes30, hour1, indefinite };

namespace PauseDurations {
// In the order the controls show them.
const QList<PauseDuration>& all();
// Seconds; none for an indefinite pause.
std::optional<int> timeInterval(PauseDuration duration);
// "15_mins", "30_mins", "1_hour", "indefinite".
QString analyticsValue(PauseDuration duration);
std::optional<PauseDuration> fromAnalyticsValue(const QString& value);
} // namespace PauseDurations

// Who asked for a pause, and who ended it; their texts go into analytics and
// into the reason of the recording change.
enum class PauseSource { menuBar, mainApp, deeplink };
enum class ResumeSource { userMenuBar, userMainApp, timerExpired, wakeFromSleep };
QString rawValue(PauseSource source);
QString rawValue(ResumeSource source);

// The process-wide pause of recording: until a moment (with a countdown that
// ends it by itself) or until the person resumes. Pausing turns the recording
// flag off, resuming turns it on. A timed pause is remembered in the settings
// until it ends, so a restart before its end stays paused; an indefinite one
// lives on as the saved recording preference (off). Main thread only.
class PauseManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY changed)
    Q_PROPERTY(bool isPausedIndefinitely READ isPausedIndefinitely NOTIFY changed)
    // "m:ss" while a timed pause has time left, else empty.
    Q_PROPERTY(QString remainingTimeFormatted READ remainingTimeText NOTIFY changed)
public:
    struct Dependencies {
        AppState* appState = nullptr;
        AnalyticsService* analytics = nullptr;
        SettingsStore* settings = nullptr;
        const Clock* clock = nullptr;
        // Whether screen capture is allowed and the displays can be read; when
        // absent, access counts as granted.
        std::function<bool()> hasScreenCapturePermission;
        std::function<void(const QString& reason)> postPermissionNotice;
    };

    // The settings key of a timed pause in force: {"endTime": Unix seconds,
    // "duration": its analytics value}.
    static QString timedPauseKey() { return QStringLiteral("timedRecordingPause"); }
    static constexpr int tickIntervalMs = 1000;

    // The process's manager, over the shared state, analytics, settings and
    // clock; main.cpp installs the screen-capture check it uses.
    static PauseManager& shared();
    static void installScreenCaptureCheck(std::function<bool()> hasPermission,
                                          std::function<void(const QString& reason)> postPermissionNotice);

    // Takes up a timed pause left in the settings by an earlier run when it
    // has not ended yet (and forgets one that has).
    explicit PauseManager(Dependencies dependencies, QObject* parent = nullptr);
    // Over the given state, analytics and clock, each the process's own when
    // null, and the process's settings.
    explicit PauseManager(AppState* appState = nullptr, AnalyticsService* analytics = nullptr,
                          const Clock* clock = nullptr, QObject* parent = nullptr);
    ~PauseManager() override;

    std::optional<QDateTime> pauseEndTime() const { return m_pauseEndTime; }
    bool isPausedIndefinitely() const { return m_isPausedIndefinitely; }
    std::optional<PauseDuration> currentPauseDuration() const { return m_currentPauseDuration; }
    bool isPaused() const { return m_isPausedIndefinitely || m_pauseEndTime.has_value(); }
    bool hasTimer() const { return m_timer.isActive(); }
    // Whole seconds to the end of a timed pause, rounded up; 0 once it has
    // passed; none without a timed pause.
    std::optional<int> remainingSeconds() const;
    // Minutes (not wrapped into hours), a colon and two-digit seconds; none
    // unless some time is left.
    std::optional<QString> remainingTimeFormatted() const;
    static QString formatRemaining(int seconds);

    // Starts or replaces a pause and turns recording off (saved as off only
    // for an indefinite pause).
    void pause(PauseDuration duration, PauseSource source);
    void pause(PauseDuration duration, const QString& source); // a PauseSource's text
    // Ends any pause and turns recording on (saved). Without screen-capture
    // access it posts the permission notice and leaves recording off; a pause
    // that has run out then ends, one still running stays.
    void resume(ResumeSource source);
    void resume(const QString& source); // a ResumeSource's text
    // Drops the pause without touching the recording flag.
    void clearPauseState();
    // Only the state, for views under test: no timer, no change of the
    // recording flag, nothing saved or reported.
    void pauseUntil(const QDateTime& endTime);
    void pauseIndefinitely();

    // The once-a-second step of a timed pause: tells observers, then resumes
    // when the end has come.
    void tick();
    // The machine woke: resumes when a timed pause has run out meanwhile.
    void handleWake();
    void connectSessionEvents(SessionEvents* events);

signals:
    // The pause changed, or a second of a timed pause went by.
    void changed();

private:
    void startTimer();
    void stopTimer();
    void checkAndResumeIfExpired(ResumeSource source);
    void resumeFrom(const QString& source, bool pauseRanOut);
    void restoreTimedPause();
    void storeTimedPause();
    QString remainingTimeText() const { return remainingTimeFormatted().value_or(QString()); }
    QDateTime now() const;

    Dependencies m_deps;
    std::optional<QDateTime> m_pauseEndTime;
    bool m_isPausedIndefinitely = false;
    std::optional<PauseDuration> m_currentPauseDuration;
    QTimer m_timer;
};
