#pragma once

#include <QDateTime>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The state of one timelapse being played: the play head the views show, the
// length and aspect once known, play and pause, the 1-2-3 speed cycle (shown
// as 20x, 40x, 60x) and seeks. The media player in the view follows it:
// it plays at `playbackSpeed` while `isPlaying`, seeks when `seekRequested`
// fires and reports its position back, which is ignored while the scrubber
// is dragged. Main thread only.
class VideoPlayerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString videoPath READ videoPath WRITE setVideoPath NOTIFY videoChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY videoChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY videoChanged)
    Q_PROPERTY(bool hasScrubberURL READ hasScrubberURL NOTIFY videoChanged)
    // A video was asked for but its file is not there (or its path does not
    // parse): the box says so instead of waiting for it.
    Q_PROPERTY(bool recordingMissing READ recordingMissing NOTIFY videoChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY loaded)
    Q_PROPERTY(double videoAspect READ videoAspect NOTIFY loaded)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double playbackSpeed READ playbackSpeed NOTIFY playbackSpeedChanged)
    Q_PROPERTY(QString speedBadge READ speedBadge NOTIFY playbackSpeedChanged)
    Q_PROPERTY(bool isDragging READ isDragging WRITE setDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(bool reachedEnd READ reachedEnd NOTIFY reachedEndChanged)

public:
    explicit VideoPlayerModel(QObject* parent = nullptr);

    QString videoPath() const { return m_path; }
    void setVideoPath(const QString& path);
    QUrl source() const { return m_source; }
    // A player exists only for a URL that parses and names an existing file.
    bool hasPlayer() const { return !m_source.isEmpty(); }
    // The scrubber needs only a URL that parses, not an existing file.
    bool hasScrubberURL() const;
    bool recordingMissing() const { return !m_path.isEmpty() && m_source.isEmpty(); }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    double videoAspect() const { return m_aspect; }
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    double playbackSpeed() const { return m_speed; }
    QString speedBadge() const;
    bool isDragging() const { return m_isDragging; }
    void setDragging(bool dragging);
    bool reachedEnd() const { return m_reachedEnd; }

    // A player for that path or "file://" URL (none when the file is
    // missing), paused; play state, speed and play head stay as they were.
    Q_INVOKABLE void setupPlayer(const QString& videoURL);
    // Drops the player; the play state stays.
    Q_INVOKABLE void cleanup();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void seek(double seconds);
    // From the media player: its position, and its length and frame size
    // once the file is loaded; `ended` when it stopped at the end.
    Q_INVOKABLE void playerPositionChanged(double seconds);
    Q_INVOKABLE void playerLoaded(double durationSeconds, int width, int height);
    Q_INVOKABLE void playerEnded();

    // Layout rules of the player sheet and the expanded overlay.
    // The video box fitted into an area at the video's aspect.
    Q_INVOKABLE QSizeF fittedSize(double width, double height) const;
    // Nine tenths of the presenting window; 720 x 540 when it is unknown.
    Q_INVOKABLE static QSizeF sheetSize(QSizeF containerSize);
    // The header shows with a title, or with both ends of the span.
    Q_INVOKABLE static bool showsHeader(const QString& title, const QDateTime& start, const QDateTime& end);
    // "9:05 AM to 9:20 AM"; empty unless both ends are known.
    Q_INVOKABLE static QString clockRange(const QDateTime& start, const QDateTime& end);

    // Space without any modifier plays and pauses; with one it passes on.
    Q_INVOKABLE static bool togglesPlayback(int key, int modifiers);

    // Width over height as displayed, at least 0.1; 16:9 without a size.
    static double displayAspect(int width, int height);

signals:
    void videoChanged();
    void currentTimeChanged();
    void loaded();
    void isPlayingChanged();
    void playbackSpeedChanged();
    void isDraggingChanged();
    void reachedEndChanged();
    void seekRequested(qint64 milliseconds);

private:
    void setReachedEnd(bool reached);

    QString m_path;
    QUrl m_source;
    double m_currentTime = 0;
    double m_duration = 1;
    double m_aspect = 16.0 / 9.0;
    bool m_isPlaying = false;
    double m_speed = 1;
    bool m_isDragging = false;
    bool m_reachedEnd = false;
};
