#pragma once

#include "Platform/VideoCodec.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <QtQml/qqmlregistration.h>

class QMediaPlayer;

// Where the application's movies live and when a playhead counts as at the end.
namespace MovieResources {
// The application's resource folder.
QString defaultRoot();
// The first existing file of `candidates` (paths relative to `root`), as a
// URL QMediaPlayer can open; none when all are missing.
std::optional<QUrl> resolve(const QString& root, const QStringList& candidates);
// "<name>.mp4", "Videos/<name>.mp4", "<name>.mov", "Videos/<name>.mov".
QStringList introCandidates(const QString& name);
// True in the last 0.3 s before the end (the end itself excluded) of a movie
// whose length is known and above 0.
bool isNearEnd(double positionSeconds, double durationSeconds);
} // namespace MovieResources

// A silent movie played once from the resources into a video output of the
// views (a VideoPicture item), with the checks both welcome movies share: a
// 0.1 s playhead check that ends the movie in its last 0.3 s, the media's own
// end, a failure of the media, and a 0.1 s watchdog that restarts playback
// stopped from outside. The completion runs once per playback; `cleanup()`
// drops the player without completing. Main thread only.
class MoviePlayback : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
    Q_PROPERTY(QString resourceRoot READ resourceRoot WRITE setResourceRoot NOTIFY resourceRootChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY hasPlayerChanged)

public:
    explicit MoviePlayback(QObject* parent = nullptr);
    ~MoviePlayback() override;

    QObject* videoOutput() const { return m_videoOutput; }
    void setVideoOutput(QObject* output);
    QString resourceRoot() const { return m_resourceRoot; }
    void setResourceRoot(const QString& root);
    bool hasPlayer() const { return m_player != nullptr; }

    // Removes the checks and the timer, pauses and drops the player. Once
    // the quit has been asked for, the player is dropped without a pause
    // and left running to the end of the process.
    Q_INVOKABLE void cleanup();

    // The player's current rate; 0 while it is not playing (tests).
    Q_INVOKABLE double currentRate() const;
    // Pauses the player as something outside would (tests).
    Q_INVOKABLE void pauseFromOutside();

signals:
    void videoOutputChanged();
    void resourceRootChanged();
    void hasPlayerChanged();
    // A player dropped by `cleanup()` is gone, and its decoding threads with
    // it; what they held goes back to the system shortly after.
    void playerReleased();

protected:
    enum class Ending { Ended, Failed };

    // Creates the player for `url` without sound, starts it at normal speed and then
    // sets `rate`. False, without a player, once the quit has been asked for.
    bool startPlayer(const QUrl& url, double rate);
    // What the checks found: the movie reached its end, or its media failed
    // (after a hop back to the event loop). Runs until `finishOnce()` is called.
    virtual void playbackEnded(Ending ending, const QString& errorText) = 0;
    // The rate the watchdog restarts stopped playback at.
    virtual double watchdogRate() const = 0;
    // Whether a stop of playback (as opposed to the timer alone) runs the watchdog.
    virtual bool watchesStateChanges() const = 0;
    // Marks the playback finished: the watchdog stops and the player pauses
    // on the frame reached. False when it was finished already.
    bool finishOnce();
    bool isFinished() const { return m_finished; }
    void setPlayerRate(double rate);

private:
    // Once the quit has been asked for, drops the player as cleanup() does
    // then (left running, untouched, to the end of the process); true when
    // it did.
    bool leftAtQuit();
    void watchdog();
    void checkPlayhead();
    void reportFailure(const QString& errorText);

    QPointer<QObject> m_videoOutput;
    QString m_resourceRoot;
    QMediaPlayer* m_player = nullptr;
    // The movie decodes on one thread while its player lives.
    std::optional<SingleDecodingThread> m_singleDecodingThread;
    QTimer m_playheadCheck;
    QTimer m_watchdog;
    bool m_finished = false;
};

// The first step's movie ("OmbrixOnboarding"): reports when it started and,
// 2 s after it ended, went missing or failed, why ("ended",
// "missing_asset", "playback_failed"); plays at normal or double speed.
class IntroVideoPlayback : public MoviePlayback {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString videoName READ videoName WRITE setVideoName NOTIFY videoNameChanged)
    Q_PROPERTY(bool hasCompletedPlayback READ hasCompletedPlayback NOTIFY hasCompletedPlaybackChanged)
    Q_PROPERTY(bool isDoubleSpeed READ isDoubleSpeed NOTIFY isDoubleSpeedChanged)
    // Milliseconds between the end and the report (tests shorten it).
    Q_PROPERTY(int completionDelay READ completionDelay WRITE setCompletionDelay NOTIFY completionDelayChanged)

public:
    explicit IntroVideoPlayback(QObject* parent = nullptr);

    QString videoName() const { return m_videoName; }
    void setVideoName(const QString& name);
    bool hasCompletedPlayback() const { return isFinished(); }
    bool isDoubleSpeed() const { return m_isDoubleSpeed; }
    int completionDelay() const { return m_completionDelay; }
    void setCompletionDelay(int milliseconds);

    // Resolves and starts the movie, or reports "missing_asset" without a player.
    Q_INVOKABLE void setupVideo();
    Q_INVOKABLE void toggleSpeed();
    // Ends the playback with `reason` (the first reason counts).
    Q_INVOKABLE void finishPlayback(const QString& reason);

signals:
    void videoNameChanged();
    void hasCompletedPlaybackChanged();
    void isDoubleSpeedChanged();
    void completionDelayChanged();
    void playbackStarted();
    void playbackCompleted(const QString& reason);

protected:
    void playbackEnded(Ending ending, const QString& errorText) override;
    // A stalled movie starts again at normal speed, whatever was chosen.
    double watchdogRate() const override { return 1.0; }
    bool watchesStateChanges() const override { return false; }

private:
    QString m_videoName;
    bool m_hasStartedPlayback = false;
    bool m_isDoubleSpeed = false;
    int m_completionDelay = 2000;
};

// The launch animation ("OmbrixAnimation"), played at 1.3 times speed;
// `completed` comes once, when it (nearly) played to its end, failed or is
// missing.
class LaunchVideoPlayback : public MoviePlayback {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString movieName READ movieName WRITE setMovieName NOTIFY movieNameChanged)
    Q_PROPERTY(bool hasCompleted READ hasCompleted NOTIFY hasCompletedChanged)

public:
    static constexpr double rate = 1.3;

    explicit LaunchVideoPlayback(QObject* parent = nullptr);

    QString movieName() const { return m_movieName; }
    void setMovieName(const QString& name);
    bool hasCompleted() const { return isFinished(); }

    Q_INVOKABLE void setupVideo();
    Q_INVOKABLE void completeVideo();

signals:
    void movieNameChanged();
    void hasCompletedChanged();
    void completed();

protected:
    void playbackEnded(Ending ending, const QString& errorText) override;
    double watchdogRate() const override { return rate; }
    bool watchesStateChanges() const override { return true; }

private:
    QString m_movieName = QStringLiteral("OmbrixAnimation");
};
