#include "System/PauseManager.h"

#include "App/AppState.h"
#include "Platform/Clock.h"
#include "System/AnalyticsService.h"

#include <cmath>

namespace PauseDurations {

std::optional<int> timeInterval(PauseDuration duration)
{
    switch (duration) {
    case PauseDuration::minutes15: return 900;
    case PauseDuration::minutes30: return 1800;
    case PauseDuration::hour1: return 3600;
    case PauseDuration::indefinite: return std::nullopt;
    }
    return std::nullopt;
}

QString analyticsValue(PauseDuration duration)
{
    switch (duration) {
    case PauseDuration::minutes15: return QStringLiteral("15_mins");
    case PauseDuration::minutes30: return QStringLiteral("30_mins");
    case PauseDuration::hour1: return QStringLiteral("1_hour");
    case PauseDuration::indefinite: return QStringLiteral("indefinite");
    }
    return {};
}

} // namespace PauseDurations

PauseManager& PauseManager::shared()
{
    static PauseManager* manager = new PauseManager;
    return *manager;
}

PauseManager::PauseManager(QObject* parent) : PauseManager(nullptr, nullptr, nullptr, parent) {}

PauseManager::PauseManager(AppState* appState, AnalyticsService* analytics, const Clock* clock, QObject* parent)
    : QObject(parent), m_appState(appState), m_analytics(analytics), m_clock(clock)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PauseManager::tick);
}

QDateTime PauseManager::now() const
{
    return (m_clock ? *m_clock : Clock::system()).now();
}

std::optional<int> PauseManager::remainingSeconds() const
{
    if (!m_pauseEndTime)
        return std::nullopt;
    const double left = double(now().msecsTo(*m_pauseEndTime)) / 1000.0;
    return left > 0 ? int(std::ceil(left)) : 0;
}

void PauseManager::pause(PauseDuration duration, const QString& source)
{
    clearPauseState();
    m_currentPauseDuration = duration;
    if (const auto seconds = PauseDurations::timeInterval(duration)) {
        setState(now().addSecs(*seconds), false);
        m_timer.start();
    } else {
        setState(std::nullopt, true);
    }
    AppState& appState = m_appState ? *m_appState : AppState::shared();
    appState.setRecording(false, source, duration == PauseDuration::indefinite);
    (m_analytics ? *m_analytics : AnalyticsService::shared())
        .capture(QStringLiteral("recording_paused"), {{QStringLiteral("source"), source},
                                                      {QStringLiteral("pause_type"), PauseDurations::analyticsValue(duration)}});
}

void PauseManager::resume(const QString& source)
{
    const bool wasTimed = m_pauseEndTime.has_value();
    const QString original =
        m_currentPauseDuration ? PauseDurations::analyticsValue(*m_currentPauseDuration) : QStringLiteral("unknown");
    clearPauseState();
    AppState& appState = m_appState ? *m_appState : AppState::shared();
    appState.setRecording(true, source, true);
    (m_analytics ? *m_analytics : AnalyticsService::shared())
        .capture(QStringLiteral("recording_resumed"), {{QStringLiteral("source"), source},
                                                       {QStringLiteral("was_timed"), wasTimed},
                                                       {QStringLiteral("original_pause_type"), original}});
}

void PauseManager::tick()
{
    emit changed();
    if (m_pauseEndTime && now() >= *m_pauseEndTime)
        resume(QStringLiteral("timer_expired"));
}

void PauseManager::pauseUntil(const QDateTime& endTime)
{
    setState(endTime, false);
}

void PauseManager::pauseIndefinitely()
{
    setState(std::nullopt, true);
}

void PauseManager::clearPauseState()
{
    m_timer.stop();
    m_currentPauseDuration.reset();
    setState(std::nullopt, false);
}

void PauseManager::setState(std::optional<QDateTime> endTime, bool indefinitely)
{
    if (m_pauseEndTime == endTime && m_isPausedIndefinitely == indefinitely)
        return;
    m_pauseEndTime = std::move(endTime);
    m_isPausedIndefinitely = indefinitely;
    emit changed();
}
