#pragma once

#include "Core/Review/TimelineReviewFrameLoader.h"
#include "Views/Review/TimelineReviewPlayback.h"
#include "Core/Review/TimelineReviewScreenshotSource.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

// Plays a review card's captures as frames: capture times make a time line of
// recorded seconds that runs at 20, 40, 60 or 120 recorded seconds per second
// on display refreshes, shows the capture under the play head and rests at
// the end. Main thread only.
class TimelineReviewPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A review card owns its players.")
    Q_PROPERTY(QObject* timelineState READ timelineStateObject CONSTANT)
    Q_PROPERTY(QObject* mediaState READ mediaStateObject CONSTANT)

public:
    struct Dependencies {
        SettingsStore* settings = nullptr;
        TimelineReviewScreenshotSource::Fetch fetchScreenshots;
        CaptureDecoder decoder; // the segment store's when empty
        double scale = 2;       // the window's device pixel ratio
        // Seconds of a monotonic clock; a steady timer when empty.
        std::function<double()> mediaClock;
    };

    explicit TimelineReviewPlayerModel(Dependencies dependencies, QObject* parent = nullptr);
    ~TimelineReviewPlayerModel() override;

    TimelineReviewPlaybackTimelineState& timelineState() { return m_timeline; }
    TimelineReviewPlaybackMediaState& mediaState() { return m_media; }
    QObject* timelineStateObject() { return &m_timeline; }
    QObject* mediaStateObject() { return &m_media; }

    void updateActivity(const ReviewPlaybackSpan& span);
    void setActive(bool active);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    void reset();
    // `resume`: true plays on, false pauses, none leaves the play state
    // (and then asks for a frame at most 30 times a second).
    void seek(double seconds, std::optional<bool> resume);
    Q_INVOKABLE void cycleSpeed();
    // One display refresh: the time it was shown and the time of the next.
    void handleDisplayTick(double timestamp, double targetTimestamp);
    // A refresh now, on the model's own clock.
    Q_INVOKABLE void displayTick();

    double playbackSpeed() const { return m_speed; }
    int frameCount() const { return int(m_frameOffsets.size()); }
    int currentIndex() const { return m_currentIndex; }
    bool didReachEnd() const { return m_didReachEnd; }
    double effectiveDuration() const;
    // Frames played past per thirtieth of a second (at least 1).
    int step() const;
    int frameIndexForTime(double seconds) const;
    TimelineReviewFrameLoader* frameLoader() const { return m_loader.get(); }
    bool hasActivity() const { return m_currentActivityId.has_value(); }
    static QSizeF targetSize() { return {340, 220}; }

private:
    void configureScreenshots(const QList<Screenshot>& screenshots);
    double frameOffset(int index) const;
    void triggerFrameDecode(int index, bool updateTimelineTime);
    double intervalFromSettings() const;
    double now() const;

    Dependencies m_deps;
    TimelineReviewPlaybackTimelineState m_timeline;
    TimelineReviewPlaybackMediaState m_media;
    std::unique_ptr<TimelineReviewFrameLoader> m_loader;
    QList<double> m_frameOffsets;
    int m_currentIndex = 0;
    bool m_shouldPlayWhenReady = false;
    std::optional<QString> m_currentActivityId;
    int m_sourceRequestId = 0;
    int m_frameRequestId = 0;
    double m_fallbackDuration = 1;
    double m_averageFrameInterval = 10;
    double m_speed = 3;
    bool m_didReachEnd = false;
    std::optional<int> m_pendingFrameIndex;
    double m_internalTime = 0;
    std::optional<double> m_lastDisplayTimestamp;
    double m_lastFrameDisplayTime = 0;
    QElapsedTimer m_clock;
};
