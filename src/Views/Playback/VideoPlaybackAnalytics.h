#pragma once

#include "Views/Playback/VideoPlayerModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AnalyticsService;

// The usage events of a timelapse being watched: the player sheet reports
// its opening, starts, pauses, speed changes, seeks (one event per half
// second at most) and its closing with how much was watched; the expanded
// overlay reports only its opening. Events go out only while the person is
// opted in. Main thread only.
class VideoPlaybackAnalytics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VideoPlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit VideoPlaybackAnalytics(QObject* parent = nullptr);

    // Where events go; the process's service unless a test sets another.
    static void setDefaultService(AnalyticsService* service);
    void setService(AnalyticsService* service) { m_service = service; }

    VideoPlayerModel* player() const { return m_player; }
    void setPlayer(VideoPlayerModel* player);

    // The sheet appeared: "video_modal_opened"; changes of play state and
    // speed count from here on.
    Q_INVOKABLE void sheetOpened(bool hasTitle);
    // The overlay appeared.
    Q_INVOKABLE void overlayOpened(bool hasTitle);
    // A seek asked for by the scrubber: the event (throttled), then the seek.
    Q_INVOKABLE void seekRequested(double seconds);
    // The sheet went away: "video_completed".
    Q_INVOKABLE void sheetClosed();

    // "1.0x", "2.0x", "3.0x".
    static QString speedText(double speed);

signals:
    void playerChanged();

private:
    void playingChanged();
    void speedChanged();
    void capture(const QString& event, const QVariantMap& properties = {});

    QPointer<VideoPlayerModel> m_player;
    AnalyticsService* m_service = nullptr;
    bool m_observing = false;
    bool m_didStartPlay = false;
    bool m_wasPlaying = false;
};
