#include "Views/Review/TimelineReviewLegacyPlayerModel.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

TimelineReviewLegacyPlayerModel::TimelineReviewLegacyPlayerModel(SettingsStore* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_speed(TimelineReviewSpeed::savedOrDefault(settings))
{
    m_timeline.setSpeedLabel(TimelineReviewSpeed::label(m_speed));
}

QUrl TimelineReviewLegacyPlayerModel::playableUrl(const QString& text)
{
    QString path = text;
    if (text.startsWith(QLatin1String("file://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return {};
        path = url.toLocalFile();
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return QUrl::fromLocalFile(path);
}

void TimelineReviewLegacyPlayerModel::updateVideo(const std::optional<QString>& url)
{
    if (url == m_currentURL)
        return;
    m_currentURL = url;
    cleanupPlayer();
    if (!url)
        return;
    m_source = playableUrl(*url);
    if (m_source.isEmpty())
        return;
    m_didReachEnd = false;
    m_timeline.setCurrentTime(0);
    emit playerChanged();
    if (m_shouldPlayWhenReady)
        play();
}

void TimelineReviewLegacyPlayerModel::setActive(bool active)
{
    m_shouldPlayWhenReady = active;
    if (active)
        play();
    else
        m_timeline.setPlaying(false);
}

void TimelineReviewLegacyPlayerModel::play()
{
    if (!hasPlayer())
        return;
    if (m_didReachEnd) {
        m_didReachEnd = false;
        m_timeline.setCurrentTime(0);
        emit seekRequested(0);
    }
    m_timeline.setPlaying(true);
}

void TimelineReviewLegacyPlayerModel::pause()
{
    m_timeline.setPlaying(false);
}

void TimelineReviewLegacyPlayerModel::togglePlay()
{
    if (m_didReachEnd)
        seek(0, true);
    else if (m_timeline.isPlaying())
        pause();
    else
        play();
}

void TimelineReviewLegacyPlayerModel::seek(double seconds, std::optional<bool> resume)
{
    if (!hasPlayer())
        return;
    const double duration = m_timeline.duration();
    const double t = std::clamp(seconds, 0.0, std::max(duration, 0.0));
    m_didReachEnd = t >= std::max(duration - 0.01, 0.0);
    m_timeline.setCurrentTime(t);
    emit seekRequested(t);
    if (resume) {
        if (*resume)
            play();
        else
            pause();
    }
}

void TimelineReviewLegacyPlayerModel::cycleSpeed()
{
    m_speed = TimelineReviewSpeed::next(m_speed);
    TimelineReviewSpeed::save(m_settings, m_speed);
    m_timeline.setSpeedLabel(TimelineReviewSpeed::label(m_speed));
    emit playbackRateChanged();
}

void TimelineReviewLegacyPlayerModel::resetIfNeeded()
{
    m_shouldPlayWhenReady = false;
    m_currentURL.reset();
    cleanupPlayer();
}

void TimelineReviewLegacyPlayerModel::cleanupPlayer()
{
    const bool had = hasPlayer();
    m_source.clear();
    m_timeline.setCurrentTime(0);
    m_timeline.setDuration(1);
    m_timeline.setPlaying(false);
    m_didReachEnd = false;
    if (had)
        emit playerChanged();
}

void TimelineReviewLegacyPlayerModel::playerPositionChanged(double seconds)
{
    if (hasPlayer())
        m_timeline.setCurrentTime(seconds);
}

void TimelineReviewLegacyPlayerModel::playerDurationChanged(double seconds)
{
    if (hasPlayer())
        m_timeline.setDuration(std::isfinite(seconds) && seconds > 0 ? seconds : 1);
}

void TimelineReviewLegacyPlayerModel::playerEnded()
{
    if (!hasPlayer())
        return;
    m_didReachEnd = true;
    m_timeline.setPlaying(false);
}
