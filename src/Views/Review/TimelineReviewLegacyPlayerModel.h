#pragma once

#include "Views/Review/TimelineReviewPlayback.h"

#include <QObject>
#include <QUrl>

#include <optional>
#include <QtQml/qqmlregistration.h>

// Plays a card's saved timelapse file instead of its frames. The media
// player of the view follows it: it has a source while `hasPlayer`, plays at
// `playbackRate` (the multiplier itself) while the time state plays, seeks
// when `seekRequested` fires, and reports its position, length and end.
// Main thread only.
class TimelineReviewLegacyPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A review card owns its players.")
    Q_PROPERTY(QObject* timelineState READ timelineStateObject CONSTANT)
    Q_PROPERTY(QUrl source READ source NOTIFY playerChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged)
    Q_PROPERTY(double playbackRate READ playbackSpeed NOTIFY playbackRateChanged)

public:
    explicit TimelineReviewLegacyPlayerModel(SettingsStore* settings, QObject* parent = nullptr);

    TimelineReviewPlaybackTimelineState& timelineState() { return m_timeline; }
    QObject* timelineStateObject() { return &m_timeline; }
    QUrl source() const { return m_source; }
    bool hasPlayer() const { return !m_source.isEmpty(); }
    double playbackSpeed() const { return m_speed; }
    std::optional<QString> currentURL() const { return m_currentURL; }
    bool didReachEnd() const { return m_didReachEnd; }

    // A path, or a "file://" URL; a player only for a file that exists.
    void updateVideo(const std::optional<QString>& url);
    void setActive(bool active);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    void seek(double seconds, std::optional<bool> resume);
    Q_INVOKABLE void cycleSpeed();
    void resetIfNeeded();
    void cleanupPlayer();

    // From the media player.
    Q_INVOKABLE void playerPositionChanged(double seconds);
    Q_INVOKABLE void playerDurationChanged(double seconds);
    Q_INVOKABLE void playerEnded();

    static QUrl playableUrl(const QString& text);

signals:
    void playerChanged();
    void playbackRateChanged();
    void seekRequested(double seconds);

private:
    SettingsStore* m_settings = nullptr;
    TimelineReviewPlaybackTimelineState m_timeline;
    std::optional<QString> m_currentURL;
    QUrl m_source;
    bool m_shouldPlayWhenReady = false;
    bool m_didReachEnd = false;
    double m_speed = 3;
};
