#include "Views/Playback/VideoPlayerModel.h"

#include "Core/Playback/PlaybackRules.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>

VideoPlayerModel::VideoPlayerModel(QObject* parent)
    : QObject(parent)
{
}

void VideoPlayerModel::setVideoPath(const QString& path)
{
    if (path == m_path)
        return;
    m_path = path;
    const QUrl url = PlaybackRules::videoFileUrl(path);
    m_source = url.isValid() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile()) ? url : QUrl();
    m_currentTime = 0;
    setReachedEnd(false);
    emit videoChanged();
    emit currentTimeChanged();
}

void VideoPlayerModel::setupPlayer(const QString& videoURL)
{
    m_path = videoURL;
    const QUrl url = PlaybackRules::videoFileUrl(videoURL);
    m_source = url.isValid() && url.isLocalFile() && QFileInfo::exists(url.toLocalFile()) ? url : QUrl();
    setReachedEnd(false);
    emit videoChanged();
}

bool VideoPlayerModel::hasScrubberURL() const
{
    return !m_path.isEmpty() && PlaybackRules::videoFileUrl(m_path).isValid();
}

void VideoPlayerModel::cleanup()
{
    m_path.clear();
    m_source = QUrl();
    emit videoChanged();
}

void VideoPlayerModel::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

QString VideoPlayerModel::speedBadge() const { return PlaybackRules::videoSpeedBadge(m_speed); }

void VideoPlayerModel::setDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    emit isDraggingChanged();
}

void VideoPlayerModel::togglePlayPause()
{
    m_isPlaying = !m_isPlaying;
    // Playing again from the end starts over.
    if (m_isPlaying && m_reachedEnd) {
        setReachedEnd(false);
        seek(0);
    }
    emit isPlayingChanged();
}

void VideoPlayerModel::cycleSpeed()
{
    m_speed = PlaybackRules::nextVideoSpeed(m_speed);
    emit playbackSpeedChanged();
}

void VideoPlayerModel::seek(double seconds)
{
    m_currentTime = std::max(seconds, 0.0);
    if (m_reachedEnd && m_currentTime < m_duration)
        setReachedEnd(false);
    emit currentTimeChanged();
    emit seekRequested(qint64(std::llround(m_currentTime * 1000)));
}

void VideoPlayerModel::playerPositionChanged(double seconds)
{
    // A player that stopped at the end may report its rewound position; the
    // play head stays at the end until the next seek or start.
    if (m_isDragging || m_reachedEnd)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void VideoPlayerModel::playerLoaded(double durationSeconds, int width, int height)
{
    if (durationSeconds > 0 && std::isfinite(durationSeconds))
        m_duration = durationSeconds;
    m_aspect = displayAspect(width, height);
    emit loaded();
}

void VideoPlayerModel::playerEnded()
{
    if (!m_isDragging) {
        m_currentTime = m_duration;
        emit currentTimeChanged();
    }
    setReachedEnd(true);
}

void VideoPlayerModel::setReachedEnd(bool reached)
{
    if (m_reachedEnd == reached)
        return;
    m_reachedEnd = reached;
    emit reachedEndChanged();
}

double VideoPlayerModel::displayAspect(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 16.0 / 9.0;
    return std::max(double(std::max(width, 1)) / double(std::max(height, 1)), 0.1);
}

QSizeF VideoPlayerModel::fittedSize(double width, double height) const
{
    return PlaybackRules::fittedVideoSize(QSizeF(std::max(width, 0.0), std::max(height, 0.0)), m_aspect);
}

QSizeF VideoPlayerModel::sheetSize(QSizeF containerSize)
{
    if (!containerSize.isValid() || containerSize.isEmpty())
        return QSizeF(720, 540);
    return containerSize * 0.9;
}

bool VideoPlayerModel::showsHeader(const QString& title, const QDateTime& start, const QDateTime& end)
{
    return !title.isEmpty() || (start.isValid() && end.isValid());
}

QString VideoPlayerModel::clockRange(const QDateTime& start, const QDateTime& end)
{
    if (!start.isValid() || !end.isValid())
        return QString();
    return PlaybackRules::shortTime(start) + QCoreApplication::translate("VideoPlayer", " to ")
        + PlaybackRules::shortTime(end);
}

bool VideoPlayerModel::togglesPlayback(int key, int modifiers)
{
    return key == Qt::Key_Space && (modifiers & Qt::KeyboardModifierMask) == Qt::NoModifier;
}
