#include "System/PauseManager.h"

#include "System/AppState.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SessionEvents.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include <QJsonObject>

#include <cmath>

namespace {

const QString kEndTime = QStringLiteral("endTime");
const QString kDuration = QStringLiteral("duration");

// The longest timed pause: a stored end further away than this came from a
// clock that has since been set back, and is not honoured.
constexpr int kLongestTimedPauseSeconds = 3600;

} // namespace

const QList<PauseDuration>& PauseDurations::all()
{
    static const QList<PauseDuration> durations{PauseDuration::minutes15, PauseDuration::minutes30,
                                                PauseDuration::hour1, PauseDuration::indefinite};
    return durations;
}

std::optional<int> PauseDurations::timeInterval(PauseDuration duration)
{
    switch (duration) {
    case PauseDuration::minutes15: return 900;
    case PauseDuration::minutes30: return 1800;
    case PauseDuration::hour1: return 3600;
    case PauseDuration::indefinite: break;
    }
    return std::nullopt;
}

QString PauseDurations::analyticsValue(PauseDuration duration)
{
    switch (duration) {
    case PauseDuration::minutes15: return QStringLiteral("15_mins");
    case PauseDuration::minutes30: return QStringLiteral("30_mins");
    case PauseDuration::hour1: return QStringLiteral("1_hour");
    case PauseDuration::indefinite: break;
    }
    return QStringLiteral("indefinite");
}

std::optional<PauseDuration> PauseDurations::fromAnalyticsValue(const QString& value)
{
    for (PauseDuration duration : all()) {
        if (analyticsValue(duration) == value)
            return duration;
    }
    return std::nullopt;
}

QString rawValue(PauseSource source)
{
    switch (source) {
    case PauseSource::menuBar: return QStringLiteral("menu_bar");
    case PauseSource::mainApp: return QStringLiteral("main_app");
    case PauseSource::deeplink: break;
    }
    return QStringLiteral("deeplink");
}

QString rawValue(ResumeSource source)
{
    switch (source) {
    case ResumeSource::userMenuBar: return QStringLiteral("user_menu_bar");
    case ResumeSource::userMainApp: return QStringLiteral("user_main_app");
    case ResumeSource::timerExpired: return QStringLiteral("timer_expired");
    case ResumeSource::wakeFromSleep: break;
    }
    return QStringLiteral("wake_from_sleep");
}

PauseManager& PauseManager::shared()
{
    static PauseManager* manager = new PauseManager(
        {&AppState::shared(), &AnalyticsService::shared(), &SettingsStore::standard(), &Clock::system(), {}, {}});
    return *manager;
}

void PauseManager::installScreenCaptureCheck(std::function<bool()> hasPermission,
                                             std::function<void(const QString&)> postPermissionNotice)
{
    PauseManager& manager = shared();
    manager.m_deps.hasScreenCapturePermission = std::move(hasPermission);
    manager.m_deps.postPermissionNotice = std::move(postPermissionNotice);
}

PauseManager::PauseManager(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    m_timer.setInterval(tickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PauseManager::tick);
    restoreTimedPause();
}

PauseManager::PauseManager(AppState* appState, AnalyticsService* analytics, const Clock* clock, QObject* parent)
    : PauseManager({appState ? appState : &AppState::shared(), analytics ? analytics : &AnalyticsService::shared(),
                    &SettingsStore::standard(), clock ? clock : &Clock::system(), {}, {}},
                   parent)
{
}

PauseManager::~PauseManager() = default;

QDateTime PauseManager::now() const
{
    return m_deps.clock->now();
}

std::optional<int> PauseManager::remainingSeconds() const
{
    if (!m_pauseEndTime)
        return std::nullopt;
    const double left = double(now().msecsTo(*m_pauseEndTime)) / 1000.0;
    return left > 0 ? int(std::ceil(left)) : 0;
}

std::optional<QString> PauseManager::remainingTimeFormatted() const
{
    const auto seconds = remainingSeconds();
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return formatRemaining(*seconds);
}

QString PauseManager::formatRemaining(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void PauseManager::pause(PauseDuration duration, PauseSource source)
{
    pause(duration, rawValue(source));
}

void PauseManager::pause(PauseDuration duration, const QString& source)
{
    clearPauseState();
    m_currentPauseDuration = duration;
    if (const auto interval = PauseDurations::timeInterval(duration)) {
        m_pauseEndTime = now().addSecs(*interval);
        m_isPausedIndefinitely = false;
        storeTimedPause();
        startTimer();
    } else {
        m_pauseEndTime.reset();
        m_isPausedIndefinitely = true;
    }
    emit changed();
    // A timed pause leaves the saved preference as it was.
    m_deps.appState->setRecording(false, source, duration == PauseDuration::indefinite);
    m_deps.analytics->capture(QStringLiteral("recording_paused"),
                              {{QStringLiteral("source"), source},
                               {QStringLiteral("pause_type"), PauseDurations::analyticsValue(duration)}});
}

void PauseManager::resume(ResumeSource source)
{
    resumeFrom(rawValue(source), source == ResumeSource::timerExpired || source == ResumeSource::wakeFromSleep);
}

void PauseManager::resume(const QString& source)
{
    resumeFrom(source, source == rawValue(ResumeSource::timerExpired) || source == rawValue(ResumeSource::wakeFromSleep));
}

void PauseManager::resumeFrom(const QString& source, bool pauseRanOut)
{
    const bool wasTimed = m_pauseEndTime.has_value();
    const QString originalPauseType =
        m_currentPauseDuration ? PauseDurations::analyticsValue(*m_currentPauseDuration) : QStringLiteral("unknown");

    if (m_deps.hasScreenCapturePermission && !m_deps.hasScreenCapturePermission()) {
        qCInfo(lcRecording).noquote() << QStringLiteral("[PauseManager] Screen recording permission not granted; resume ignored");
        if (m_deps.postPermissionNotice)
            m_deps.postPermissionNotice(QStringLiteral("pause_resume"));
        // A pause that ran out is over either way; asking again every second
        // would only repeat the notice.
        if (pauseRanOut)
            clearPauseState();
        return;
    }

    clearPauseState();
    m_deps.appState->setRecording(true, source, true);
    m_deps.analytics->capture(QStringLiteral("recording_resumed"),
                              {{QStringLiteral("source"), source},
                               {QStringLiteral("was_timed"), wasTimed},
                               {QStringLiteral("original_pause_type"), originalPauseType}});
}

void PauseManager::clearPauseState()
{
    stopTimer();
    const bool hadPause = isPaused() || m_currentPauseDuration;
    m_pauseEndTime.reset();
    m_isPausedIndefinitely = false;
    m_currentPauseDuration.reset();
    if (m_deps.settings->contains(timedPauseKey()))
        m_deps.settings->remove(timedPauseKey());
    if (hadPause)
        emit changed();
}

void PauseManager::pauseUntil(const QDateTime& endTime)
{
    stopTimer();
    m_pauseEndTime = endTime;
    m_isPausedIndefinitely = false;
    emit changed();
}

void PauseManager::pauseIndefinitely()
{
    stopTimer();
    m_pauseEndTime.reset();
    m_isPausedIndefinitely = true;
    emit changed();
}

void PauseManager::tick()
{
    emit changed();
    checkAndResumeIfExpired(ResumeSource::timerExpired);
}

void PauseManager::handleWake()
{
    checkAndResumeIfExpired(ResumeSource::wakeFromSleep);
}

void PauseManager::connectSessionEvents(SessionEvents* events)
{
    connect(events, &SessionEvents::didWake, this, &PauseManager::handleWake);
}

void PauseManager::checkAndResumeIfExpired(ResumeSource source)
{
    if (m_pauseEndTime && now() >= *m_pauseEndTime)
        resume(source);
}

void PauseManager::startTimer()
{
    m_timer.start();
}

void PauseManager::stopTimer()
{
    m_timer.stop();
}

void PauseManager::storeTimedPause()
{
    if (!m_pauseEndTime || !m_currentPauseDuration)
        return;
    m_deps.settings->setValue(timedPauseKey(),
                              QJsonObject{{kEndTime, double(m_pauseEndTime->toMSecsSinceEpoch()) / 1000.0},
                                          {kDuration, PauseDurations::analyticsValue(*m_currentPauseDuration)}});
}

void PauseManager::restoreTimedPause()
{
    const QJsonValue stored = m_deps.settings->value(timedPauseKey());
    if (stored.isUndefined())
        return;
    const QJsonObject pause = stored.toObject();
    const QJsonValue endValue = pause.value(kEndTime);
    const auto duration = PauseDurations::fromAnalyticsValue(pause.value(kDuration).toString());
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(endValue.toDouble() * 1000.0)));
    const qint64 leftMs = now().msecsTo(end);
    if (!endValue.isDouble() || !duration || !PauseDurations::timeInterval(*duration) || leftMs <= 0
        || leftMs > qint64(kLongestTimedPauseSeconds) * 1000) {
        m_deps.settings->remove(timedPauseKey());
        return;
    }
    m_currentPauseDuration = duration;
    m_pauseEndTime = end;
    m_isPausedIndefinitely = false;
    startTimer();
}
