#include "Views/Playback/VideoExpansionState.h"

#include "Core/Playback/PlaybackRules.h"
#include "Views/Playback/VideoPlayerModel.h"

VideoExpansionState::VideoExpansionState(QObject* parent)
    : QObject(parent)
{
}

VideoExpansionState::Appearance VideoExpansionState::appearance(AnimationPhase phase)
{
    switch (phase) {
    case AnimationPhase::collapsed: return {0, 0, -10, 0, 20};
    case AnimationPhase::lifting: return {0.1, 0, -10, 0, 20};
    case AnimationPhase::flying: return {0.5, 0.5, -5, 0.3, 10};
    case AnimationPhase::expanded: return {0.7, 1, 0, 1, 0};
    case AnimationPhase::collapsing: return {0, 0, -10, 0, 20};
    }
    return {0, 0, -10, 0, 20};
}

void VideoExpansionState::setHoveringVideo(bool hovering)
{
    if (m_isHoveringVideo == hovering)
        return;
    m_isHoveringVideo = hovering;
    emit hoveringChanged();
}

QString VideoExpansionState::heroIdentity() const
{
    return m_heroId.isEmpty() ? heroIdentity(m_videoURL) : m_heroId;
}

QUrl VideoExpansionState::scrubberURL() const
{
    if (m_videoURL.isEmpty())
        return QUrl();
    return PlaybackRules::videoFileUrl(m_videoURL);
}

bool VideoExpansionState::showsHeader() const
{
    return m_title.has_value() || (m_startTime.isValid() && m_endTime.isValid());
}

QString VideoExpansionState::timeRange() const
{
    return VideoPlayerModel::clockRange(m_startTime, m_endTime);
}

void VideoExpansionState::expand(const QString& videoURL, const std::optional<QString>& title,
                                 const QDateTime& startTime, const QDateTime& endTime, QRectF thumbnailFrame,
                                 QSizeF containerSize)
{
    m_videoURL = videoURL;
    m_title = title;
    m_startTime = startTime;
    m_endTime = endTime;
    m_thumbnailFrame = thumbnailFrame;
    m_containerSize = containerSize;
    m_heroId = heroIdentity(videoURL);
    m_isExpanded = true;
    m_phase = AnimationPhase::expanded;
    emit changed();
}

void VideoExpansionState::expand(const QString& videoURL, const QString& title, const QDateTime& startTime,
                                 const QDateTime& endTime, QRectF thumbnailFrame, QSizeF containerSize)
{
    expand(videoURL, title.isEmpty() ? std::nullopt : std::optional<QString>(title), startTime, endTime,
           thumbnailFrame, containerSize);
}

void VideoExpansionState::collapse()
{
    m_phase = AnimationPhase::collapsed;
    m_isExpanded = false;
    m_videoURL.clear();
    m_title.reset();
    m_startTime = QDateTime();
    m_endTime = QDateTime();
    m_heroId.clear();
    emit changed();
}
