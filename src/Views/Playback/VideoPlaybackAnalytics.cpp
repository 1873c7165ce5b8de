#include "Views/Playback/VideoPlaybackAnalytics.h"

#include "Views/Playback/VideoPlayerModel.h"
#include "System/AnalyticsService.h"

namespace {
AnalyticsService* defaultService = nullptr;
}

VideoPlaybackAnalytics::VideoPlaybackAnalytics(QObject* parent)
    : QObject(parent)
    , m_service(defaultService)
{
}

void VideoPlaybackAnalytics::setDefaultService(AnalyticsService* service) { defaultService = service; }

void VideoPlaybackAnalytics::setPlayer(VideoPlayerModel* player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        connect(m_player, &VideoPlayerModel::isPlayingChanged, this, &VideoPlaybackAnalytics::playingChanged);
        connect(m_player, &VideoPlayerModel::playbackSpeedChanged, this, &VideoPlaybackAnalytics::speedChanged);
        m_wasPlaying = m_player->isPlaying();
    }
    emit playerChanged();
}

QString VideoPlaybackAnalytics::speedText(double speed) { return QString::asprintf("%.1fx", speed); }

void VideoPlaybackAnalytics::sheetOpened(bool hasTitle)
{
    const double duration = m_player ? std::max(m_player->duration(), 0.0) : 0.0;
    capture(QStringLiteral("video_modal_opened"),
            {{QStringLiteral("source"), hasTitle ? QStringLiteral("activity_card") : QStringLiteral("unknown")},
             {QStringLiteral("duration_bucket"), AnalyticsService::secondsBucket(duration)}});
    m_observing = true;
    m_wasPlaying = m_player && m_player->isPlaying();
}

void VideoPlaybackAnalytics::overlayOpened(bool hasTitle)
{
    capture(QStringLiteral("video_modal_opened"),
            {{QStringLiteral("source"), hasTitle ? QStringLiteral("hero_animation") : QStringLiteral("unknown")},
             {QStringLiteral("animation_type"), QStringLiteral("hero")}});
}

void VideoPlaybackAnalytics::playingChanged()
{
    if (!m_observing || !m_player)
        return;
    const bool playing = m_player->isPlaying();
    if (playing == m_wasPlaying)
        return;
    m_wasPlaying = playing;
    if (playing && !m_didStartPlay) {
        capture(QStringLiteral("video_play_started"), {{QStringLiteral("speed"), speedText(m_player->playbackSpeed())}});
        m_didStartPlay = true;
    } else if (playing) {
        capture(QStringLiteral("video_resumed"));
    } else if (m_didStartPlay) {
        capture(QStringLiteral("video_paused"));
    }
}

void VideoPlaybackAnalytics::speedChanged()
{
    if (m_observing && m_didStartPlay && m_player)
        capture(QStringLiteral("video_playback_speed_changed"),
                {{QStringLiteral("speed"), speedText(m_player->playbackSpeed())}});
}

void VideoPlaybackAnalytics::seekRequested(double seconds)
{
    if (!m_player)
        return;
    const double from = m_player->currentTime();
    if (m_service)
        m_service->throttled(QStringLiteral("seek_event"), 0.5, [this, from, seconds] {
            m_service->capture(QStringLiteral("seek_performed"),
                               {{QStringLiteral("from_s_bucket"), AnalyticsService::secondsBucket(from)},
                                {QStringLiteral("to_s_bucket"), AnalyticsService::secondsBucket(seconds)}});
        });
    m_player->seek(seconds);
}

void VideoPlaybackAnalytics::sheetClosed()
{
    m_observing = false;
    const double watched = m_player ? m_player->currentTime() : 0.0;
    const double duration = m_player ? m_player->duration() : 0.0;
    capture(QStringLiteral("video_completed"),
            {{QStringLiteral("watch_time_bucket"), AnalyticsService::secondsBucket(watched)},
             {QStringLiteral("completion_pct_bucket"),
              AnalyticsService::pctBucket(duration > 0 ? watched / duration : 0.0)}});
}

void VideoPlaybackAnalytics::capture(const QString& event, const QVariantMap& properties)
{
    if (m_service)
        m_service->capture(event, properties);
}
