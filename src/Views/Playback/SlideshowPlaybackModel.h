#pragma once

#include "Core/Playback/SlideshowFrameLoader.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

class SettingsStore;

// Plays a card's captures as a fast-forward film: each capture is a still on
// a timeline of recorded seconds, the play head runs over it at 20, 40 or 60
// times real time and loops. Main thread only; images come from the loader.
class SlideshowPlaybackModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The inspector makes the slideshow's model.")
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration CONSTANT)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY speedChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QImage currentImage READ currentImage NOTIFY currentImageChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentImageChanged)
    Q_PROPERTY(int frameCount READ frameCount CONSTANT)
    // The clock times of the play head's ends: the first capture, and the
    // first capture plus the duration (the scrubber's chip reads the
    // captures' own times between them, not the card's span).
    Q_PROPERTY(QDateTime clockStart READ clockStart CONSTANT)
    Q_PROPERTY(QDateTime clockEnd READ clockEnd CONSTANT)
    // No capture could be shown so far: the one asked for could not be read
    // (its segment is gone) and nothing is on screen.
    Q_PROPERTY(bool recordingMissing READ recordingMissing NOTIFY currentImageChanged)

public:
    // The settings key of the chosen multiplier (20, 40 or 60).
    static QString speedKey() { return QStringLiteral("activitySlideshowPlaybackSpeedX"); }

    SlideshowPlaybackModel(QList<Screenshot> screenshots, int maxRenderHeight, SettingsStore* settings,
                           CaptureDecoder decoder = {}, QObject* parent = nullptr);
    ~SlideshowPlaybackModel() override;

    double currentTime() const { return m_currentTime; }
    // The timeline's length, never below 0.001.
    double duration() const;
    QString speedLabel() const;
    double speed() const { return speedOptions[m_speedIndex]; }
    bool isPlaying() const { return m_isPlaying; }
    QImage currentImage() const { return m_currentImage; }
    int currentIndex() const { return m_currentIndex; }
    int frameCount() const { return int(m_offsets.size()); }
    const QList<double>& frameOffsets() const { return m_offsets; }
    QDateTime clockStart() const;
    QDateTime clockEnd() const;
    bool recordingMissing() const { return m_recordingMissing; }
    SlideshowFrameLoader& loader() { return *m_loader; }

    // The modal came on screen: shows the first capture and starts the clock.
    Q_INVOKABLE void start();
    // The modal went away: pauses and stops the clock.
    Q_INVOKABLE void stop();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void seekToTime(double seconds);
    Q_INVOKABLE void seekToIndex(int index);
    Q_INVOKABLE void setScrubbing(bool scrubbing);

    // One tick of the display clock (seconds of a monotonic clock).
    void handleDisplayTick(double timestamp, double targetTimestamp);
    // The index under the play head at a time.
    int frameIndexForTime(double seconds) const;

    static constexpr double speedOptions[3] = {20, 40, 60};
    static constexpr int displayIntervalMs = 16;

signals:
    void currentTimeChanged();
    void speedChanged();
    void isPlayingChanged();
    void currentImageChanged();

private:
    void setCurrentTime(double seconds);
    void setPlaying(bool playing);
    void scheduleFrameDisplay(int index);
    void displayFrame(int index);
    void updateClock();

    SettingsStore* m_settings = nullptr;
    std::unique_ptr<SlideshowFrameLoader> m_loader;
    QList<double> m_offsets;
    double m_fallbackDuration = 1;
    qint64 m_firstCapturedAt = 0;
    bool m_recordingMissing = false;
    int m_speedIndex = 0;
    int m_currentIndex = 0;
    int m_requestId = 0;
    bool m_wasPlayingBeforeScrubbing = false;
    bool m_isPlaying = true;
    bool m_started = false;
    double m_currentTime = 0;
    std::optional<double> m_lastDisplayTimestamp;
    std::optional<int> m_pendingIndex;
    QImage m_currentImage;
    QTimer m_clock;
    QElapsedTimer m_monotonic;
};
