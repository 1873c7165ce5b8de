#include "Views/Playback/SlideshowPlaybackModel.h"

#include "Platform/SettingsStore.h"

#include <QPointer>

#include <cmath>

namespace {

double captureInterval(SettingsStore* settings)
{
    const double interval =
        settings ? settings->doubleValue(QStringLiteral("screenshotIntervalSeconds")).value_or(0) : 0;
    return interval > 0 ? interval : 10;
}

} // namespace

SlideshowPlaybackModel::SlideshowPlaybackModel(QList<Screenshot> screenshots, int maxRenderHeight,
                                               SettingsStore* settings, CaptureDecoder decoder, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    const qsizetype n = screenshots.size();
    for (const Screenshot& screenshot : screenshots)
        m_offsets.append(std::max(0.0, double(screenshot.capturedAt - screenshots.constFirst().capturedAt)));
    if (n >= 1)
        m_firstCapturedAt = screenshots.constFirst().capturedAt;
    if (n >= 2)
        m_fallbackDuration = std::max(double(screenshots.constLast().capturedAt - screenshots.constFirst().capturedAt), 1.0);
    else
        m_fallbackDuration = std::max(captureInterval(settings), 0.1);
    m_loader = std::make_unique<SlideshowFrameLoader>(std::move(screenshots), maxRenderHeight, std::move(decoder));

    const double saved = settings ? settings->doubleValue(speedKey()).value_or(0) : 0;
    if (saved > 0)
        for (int i = 0; i < 3; ++i)
            if (std::abs(speedOptions[i] - saved) < 0.001) {
                m_speedIndex = i;
                break;
            }
    m_clock.setInterval(displayIntervalMs);
    m_clock.setTimerType(Qt::PreciseTimer);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        const double now = double(m_monotonic.nsecsElapsed()) / 1e9;
        handleDisplayTick(now, now);
    });
    m_monotonic.start();
}

SlideshowPlaybackModel::~SlideshowPlaybackModel() = default;

double SlideshowPlaybackModel::duration() const
{
    const double last = m_offsets.isEmpty() ? 0 : m_offsets.constLast();
    return std::max(std::max(last, m_fallbackDuration), 0.001);
}

QDateTime SlideshowPlaybackModel::clockStart() const
{
    return m_offsets.isEmpty() ? QDateTime() : QDateTime::fromSecsSinceEpoch(m_firstCapturedAt);
}

QDateTime SlideshowPlaybackModel::clockEnd() const
{
    return m_offsets.isEmpty() ? QDateTime() : clockStart().addMSecs(qint64(std::llround(duration() * 1000)));
}

QString SlideshowPlaybackModel::speedLabel() const
{
    return QString::number(int(speedOptions[m_speedIndex])) + QStringLiteral("x");
}

void SlideshowPlaybackModel::start()
{
    if (m_offsets.isEmpty())
        return;
    m_started = true;
    m_lastDisplayTimestamp.reset();
    m_pendingIndex.reset();
    scheduleFrameDisplay(m_currentIndex);
    setCurrentTime(m_offsets.value(m_currentIndex));
    updateClock();
}

void SlideshowPlaybackModel::stop()
{
    m_started = false;
    setPlaying(false);
    m_lastDisplayTimestamp.reset();
    m_pendingIndex.reset();
    updateClock();
}

void SlideshowPlaybackModel::togglePlayPause()
{
    setPlaying(!m_isPlaying);
    m_lastDisplayTimestamp.reset();
}

void SlideshowPlaybackModel::cycleSpeed()
{
    m_speedIndex = (m_speedIndex + 1) % 3;
    emit speedChanged();
    if (m_settings)
        m_settings->setValue(speedKey(), speedOptions[m_speedIndex]);
}

void SlideshowPlaybackModel::seekToTime(double seconds)
{
    if (m_offsets.isEmpty())
        return;
    const double clamped = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, duration());
    setCurrentTime(clamped);
    seekToIndex(frameIndexForTime(clamped));
}

void SlideshowPlaybackModel::seekToIndex(int index)
{
    if (m_offsets.isEmpty())
        return;
    index = std::clamp(index, 0, frameCount() - 1);
    setCurrentTime(m_offsets.at(index));
    scheduleFrameDisplay(index);
    m_lastDisplayTimestamp.reset();
}

void SlideshowPlaybackModel::setScrubbing(bool scrubbing)
{
    if (scrubbing) {
        m_wasPlayingBeforeScrubbing = m_isPlaying;
        setPlaying(false);
    } else {
        setPlaying(m_wasPlayingBeforeScrubbing);
    }
    m_lastDisplayTimestamp.reset();
}

void SlideshowPlaybackModel::handleDisplayTick(double timestamp, double targetTimestamp)
{
    if (!m_isPlaying || frameCount() < 2) {
        m_lastDisplayTimestamp.reset();
        return;
    }
    const double previous = m_lastDisplayTimestamp.value_or(timestamp);
    const double now = std::max(targetTimestamp, timestamp);
    m_lastDisplayTimestamp = now;
    const double dt = std::clamp(now - previous, 0.0, 0.1);
    if (dt == 0)
        return;
    double t = m_currentTime + dt * speed();
    const double d = duration();
    if (t >= d) {
        t = std::fmod(t, d);
        if (!std::isfinite(t))
            t = 0;
    }
    setCurrentTime(t);
    const int index = frameIndexForTime(t);
    // After a wrap the first capture shows again at the start of each loop.
    if (index != m_currentIndex)
        scheduleFrameDisplay(index);
}

int SlideshowPlaybackModel::frameIndexForTime(double seconds) const
{
    for (int i = frameCount() - 1; i >= 0; --i)
        if (m_offsets.at(i) <= seconds)
            return i;
    return 0;
}

void SlideshowPlaybackModel::setCurrentTime(double seconds)
{
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void SlideshowPlaybackModel::setPlaying(bool playing)
{
    const bool changed = m_isPlaying != playing;
    m_isPlaying = playing;
    if (changed)
        emit isPlayingChanged();
    updateClock();
}

void SlideshowPlaybackModel::updateClock()
{
    if (m_started && m_isPlaying && frameCount() >= 2) {
        if (!m_clock.isActive())
            m_clock.start();
    } else {
        m_clock.stop();
    }
}

void SlideshowPlaybackModel::scheduleFrameDisplay(int index)
{
    if (m_pendingIndex == index)
        return;
    m_pendingIndex = index;
    QPointer<SlideshowPlaybackModel> self(this);
    QMetaObject::invokeMethod(
        this, [self, index] {
            if (self)
                self->displayFrame(index);
        },
        Qt::QueuedConnection);
}

void SlideshowPlaybackModel::displayFrame(int index)
{
    if (m_offsets.isEmpty())
        return;
    index = std::clamp(index, 0, frameCount() - 1);
    const int token = ++m_requestId;
    QPointer<SlideshowPlaybackModel> self(this);
    m_loader->requestImage(index, [self, token, index](std::optional<QImage> image) {
        if (!self || self->m_requestId != token)
            return;
        if (!image) {
            // The previous capture stays; with none yet, the stage says why it is empty.
            if (self->m_currentImage.isNull() && !self->m_recordingMissing) {
                self->m_recordingMissing = true;
                emit self->currentImageChanged();
            }
            return;
        }
        self->m_currentIndex = index;
        self->m_pendingIndex.reset();
        self->m_currentImage = *image;
        self->m_recordingMissing = false;
        emit self->currentImageChanged();
        self->m_loader->prefetch(index, 2);
    });
}
