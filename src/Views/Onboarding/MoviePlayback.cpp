#include "Views/Onboarding/MoviePlayback.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/FreedMemory.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QThreadPool>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcMoviePlayback, "ombrix.onboarding.video")

namespace {
// Long enough for the player's decoding threads to have ended.
constexpr std::chrono::seconds memoryReturnDelay{2};

// Once the quit has been asked for, a player is neither paused, nor given
// another output, nor destroyed: each of these waits for the player's render
// thread, which holds its lock for as long as it is behind the movie's clock
// (on a busy processor, for the whole movie and beyond). The player is left
// running to the end of the process, together with the video sink it draws
// into (taken from the view, whose destruction would detach it from the
// player and so wait too). Its threads cannot be waited for: the quit ends
// the process once its orderly steps are done instead of returning from main.
void leaveToTheEndOfTheProcess(QMediaPlayer* player)
{
    player->setParent(nullptr);
    if (QVideoSink* sink = player->videoSink())
        sink->setParent(player);
    ApplicationQuit::endProcessAfterOrderlySteps();
}
} // namespace

namespace MovieResources {

QString defaultRoot() { return QStringLiteral(":/ombrix"); }

std::optional<QUrl> resolve(const QString& root, const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QString path = root + QLatin1Char('/') + candidate;
        if (!QFileInfo(path).isFile())
            continue;
        if (path.startsWith(QLatin1Char(':')))
            return QUrl(QStringLiteral("qrc") + path);
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    return std::nullopt;
}

QStringList introCandidates(const QString& name)
{
    return {name + QStringLiteral(".mp4"), QStringLiteral("Videos/") + name + QStringLiteral(".mp4"),
            name + QStringLiteral(".mov"), QStringLiteral("Videos/") + name + QStringLiteral(".mov")};
}

bool isNearEnd(double positionSeconds, double durationSeconds)
{
    if (!(durationSeconds > 0))
        return false;
    return positionSeconds >= durationSeconds - 0.3 && positionSeconds < durationSeconds;
}

} // namespace MovieResources

MoviePlayback::MoviePlayback(QObject* parent) : QObject(parent), m_resourceRoot(MovieResources::defaultRoot())
{
    m_playheadCheck.setInterval(100);
    connect(&m_playheadCheck, &QTimer::timeout, this, &MoviePlayback::checkPlayhead);
    m_watchdog.setInterval(100);
    connect(&m_watchdog, &QTimer::timeout, this, &MoviePlayback::watchdog);
}

MoviePlayback::~MoviePlayback() { cleanup(); }

void MoviePlayback::setVideoOutput(QObject* output)
{
    if (m_videoOutput == output)
        return;
    m_videoOutput = output;
    if (m_player && !leftAtQuit())
        m_player->setVideoOutput(output);
    emit videoOutputChanged();
}

void MoviePlayback::setResourceRoot(const QString& root)
{
    if (m_resourceRoot == root)
        return;
    m_resourceRoot = root;
    emit resourceRootChanged();
}

bool MoviePlayback::startPlayer(const QUrl& url, double rate)
{
    cleanup();
    // No movie starts once the quit has been asked for.
    if (ApplicationQuit::wasRequested())
        return false;
    m_singleDecodingThread.emplace();
    // No audio output at all: the movies play silently.
    m_player = new QMediaPlayer(this);
    if (m_videoOutput)
        m_player->setVideoOutput(m_videoOutput);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (m_finished)
            return;
        if (status == QMediaPlayer::EndOfMedia)
            playbackEnded(Ending::Ended, {});
        else if (status == QMediaPlayer::InvalidMedia)
            reportFailure(m_player->errorString());
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { reportFailure(text); });
    if (watchesStateChanges())
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MoviePlayback::watchdog);
    // What the player signals while it starts may drop it (a quit asked for
    // meanwhile leaves it at once).
    QMediaPlayer* const player = m_player;
    player->setSource(url);
    if (m_player == player)
        player->play();
    if (m_player == player && rate != 1.0)
        player->setPlaybackRate(rate);
    if (m_player != player)
        return false;
    m_playheadCheck.start();
    m_watchdog.start();
    emit hasPlayerChanged();
    return true;
}

bool MoviePlayback::leftAtQuit()
{
    if (!m_player || !ApplicationQuit::wasRequested())
        return false;
    cleanup();
    return true;
}

void MoviePlayback::reportFailure(const QString& errorText)
{
    // Acted on from the event loop, after the player's own handling is done.
    QMetaObject::invokeMethod(
        this,
        [this, errorText] {
            if (!m_finished)
                playbackEnded(Ending::Failed, errorText);
        },
        Qt::QueuedConnection);
}

void MoviePlayback::checkPlayhead()
{
    if (!m_player || m_finished || leftAtQuit())
        return;
    const qint64 duration = m_player->duration();
    if (duration <= 0)
        return;
    if (MovieResources::isNearEnd(m_player->position() / 1000.0, duration / 1000.0))
        playbackEnded(Ending::Ended, {});
}

void MoviePlayback::watchdog()
{
    if (!m_player || m_finished || leftAtQuit() || m_player->playbackState() == QMediaPlayer::PlayingState)
        return;
    // A player that stopped because the movie is over is not restarted: that
    // is the end the status change reports.
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia) {
        playbackEnded(Ending::Ended, {});
        return;
    }
    if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia || m_player->error() != QMediaPlayer::NoError)
        return;
    m_player->setPlaybackRate(watchdogRate());
    m_player->play();
}

bool MoviePlayback::finishOnce()
{
    if (m_finished)
        return false;
    m_finished = true;
    m_watchdog.stop();
    m_playheadCheck.stop();
    if (m_player && !leftAtQuit())
        m_player->pause();
    return true;
}

void MoviePlayback::setPlayerRate(double rate)
{
    if (m_player && !leftAtQuit())
        m_player->setPlaybackRate(rate);
}

void MoviePlayback::cleanup()
{
    m_playheadCheck.stop();
    m_watchdog.stop();
    m_singleDecodingThread.reset();
    if (!m_player)
        return;
    QMediaPlayer* player = std::exchange(m_player, nullptr);
    player->disconnect(this);
    if (ApplicationQuit::wasRequested()) {
        leaveToTheEndOfTheProcess(player);
        emit hasPlayerChanged();
        return;
    }
    player->pause();
    player->setVideoOutput(static_cast<QObject*>(nullptr));
    // The movie's last picture does not linger in a view that shows the next one.
    if (m_videoOutput && m_videoOutput->metaObject()->indexOfMethod("clear()") >= 0)
        QMetaObject::invokeMethod(m_videoOutput, "clear");
    // The decoder's frame buffers (tens of MB, freed by its threads into the
    // allocator's pools) go back to the system once the player and its
    // threads are gone. The player drops every connection of its own as it
    // is destroyed, so a child of it tells when it went.
    auto* lifetime = new QObject(player);
    connect(lifetime, &QObject::destroyed, [] {
        QTimer::singleShot(memoryReturnDelay, [] { QThreadPool::globalInstance()->start(returnFreedMemoryToSystem); });
    });
    connect(lifetime, &QObject::destroyed, this, &MoviePlayback::playerReleased);
    player->deleteLater();
    emit hasPlayerChanged();
}

double MoviePlayback::currentRate() const
{
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState)
        return 0;
    return m_player->playbackRate();
}

void MoviePlayback::pauseFromOutside()
{
    if (m_player && !leftAtQuit())
        m_player->pause();
}

// The intro movie.

IntroVideoPlayback::IntroVideoPlayback(QObject* parent) : MoviePlayback(parent) {}

void IntroVideoPlayback::setVideoName(const QString& name)
{
    if (m_videoName == name)
        return;
    m_videoName = name;
    emit videoNameChanged();
}

void IntroVideoPlayback::setCompletionDelay(int milliseconds)
{
    if (m_completionDelay == milliseconds)
        return;
    m_completionDelay = milliseconds;
    emit completionDelayChanged();
}

void IntroVideoPlayback::setupVideo()
{
    const auto url = MovieResources::resolve(resourceRoot(), MovieResources::introCandidates(m_videoName));
    if (!url) {
        finishPlayback(QStringLiteral("missing_asset"));
        return;
    }
    if (!startPlayer(*url, 1.0))
        return;
    if (!m_hasStartedPlayback) {
        m_hasStartedPlayback = true;
        emit playbackStarted();
    }
}

void IntroVideoPlayback::toggleSpeed()
{
    m_isDoubleSpeed = !m_isDoubleSpeed;
    emit isDoubleSpeedChanged();
    if (isFinished())
        return;
    setPlayerRate(m_isDoubleSpeed ? 2.0 : 1.0);
}

void IntroVideoPlayback::finishPlayback(const QString& reason)
{
    if (!finishOnce())
        return;
    emit hasCompletedPlaybackChanged();
    // Reported later even when the step has been cleaned up by then.
    QTimer::singleShot(m_completionDelay, this, [this, reason] { emit playbackCompleted(reason); });
}

void IntroVideoPlayback::playbackEnded(Ending ending, const QString&)
{
    finishPlayback(ending == Ending::Ended ? QStringLiteral("ended") : QStringLiteral("playback_failed"));
}

// The launch animation.

LaunchVideoPlayback::LaunchVideoPlayback(QObject* parent) : MoviePlayback(parent) {}

void LaunchVideoPlayback::setMovieName(const QString& name)
{
    if (m_movieName == name)
        return;
    m_movieName = name;
    emit movieNameChanged();
}

void LaunchVideoPlayback::setupVideo()
{
    const auto url = MovieResources::resolve(resourceRoot(), {m_movieName + QStringLiteral(".mp4")});
    if (!url) {
        qCInfo(lcMoviePlayback).noquote() << QStringLiteral("Failed to find video in bundle");
        completeVideo();
        return;
    }
    if (startPlayer(*url, rate))
        qCInfo(lcMoviePlayback).noquote() << QStringLiteral("The launch movie plays");
}

void LaunchVideoPlayback::completeVideo()
{
    if (!finishOnce())
        return;
    emit hasCompletedChanged();
    emit completed();
}

void LaunchVideoPlayback::playbackEnded(Ending ending, const QString& errorText)
{
    if (ending == Ending::Failed)
        qCInfo(lcMoviePlayback).noquote() << (QStringLiteral("Video failed to load: ")
                                             + (errorText.isEmpty() ? QStringLiteral("Unknown error") : errorText));
    completeVideo();
}
