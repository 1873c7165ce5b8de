#include "Views/Review/TimelineReviewPlayerModel.h"

#include "Platform/SettingsStore.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Frames are decoded at most 30 times a second. Two refreshes of a 60 Hz
// display are 1/30 s apart, but their timestamps' difference can fall a
// rounding error short of it; the tolerance keeps such a pair counted.
bool decodeIntervalPassed(double now, double lastDecode)
{
    return now - lastDecode >= 1.0 / 30.0 - 1e-6;
}

} // namespace

TimelineReviewPlayerModel::TimelineReviewPlayerModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    m_clock.start();
    m_speed = TimelineReviewSpeed::savedOrDefault(m_deps.settings);
    m_timeline.setSpeedLabel(TimelineReviewSpeed::label(m_speed));
    m_averageFrameInterval = intervalFromSettings();
}

TimelineReviewPlayerModel::~TimelineReviewPlayerModel() = default;

double TimelineReviewPlayerModel::now() const
{
    return m_deps.mediaClock ? m_deps.mediaClock() : double(m_clock.nsecsElapsed()) / 1e9;
}

double TimelineReviewPlayerModel::intervalFromSettings() const
{
    double interval = 10;
    if (m_deps.settings) {
        const double saved = m_deps.settings->doubleValue(QStringLiteral("screenshotIntervalSeconds")).value_or(0);
        if (saved > 0)
            interval = saved;
    }
    return std::max(interval, 0.1);
}

double TimelineReviewPlayerModel::effectiveDuration() const
{
    const double timeline = m_frameOffsets.isEmpty() ? 0 : m_frameOffsets.last();
    return std::max({timeline, m_fallbackDuration, 0.001});
}

int TimelineReviewPlayerModel::step() const
{
    return std::max(1, int(m_speed * 20 * (1.0 / 30.0) / m_averageFrameInterval));
}

void TimelineReviewPlayerModel::updateActivity(const ReviewPlaybackSpan& span)
{
    if (m_currentActivityId == span.id)
        return;
    m_currentActivityId = span.id;
    const int request = ++m_sourceRequestId;
    ++m_frameRequestId;
    m_loader.reset();
    m_frameOffsets.clear();
    m_currentIndex = 0;
    m_media.setCurrentImage({});
    m_internalTime = 0;
    m_didReachEnd = false;
    m_timeline.setPlaying(false);
    m_fallbackDuration = std::max(double(span.startTime.msecsTo(span.endTime)) / 1000.0, 0.1);
    m_timeline.setCurrentTime(0);
    m_timeline.setDuration(m_fallbackDuration);
    m_averageFrameInterval = intervalFromSettings();
    m_pendingFrameIndex.reset();
    m_lastDisplayTimestamp.reset();
    m_lastFrameDisplayTime = 0;
    if (!m_deps.fetchScreenshots)
        return;
    m_deps.fetchScreenshots(span, this, [this, request](const QList<Screenshot>& screenshots) {
        if (request != m_sourceRequestId)
            return;
        configureScreenshots(screenshots);
        if (m_shouldPlayWhenReady)
            play();
    });
}

void TimelineReviewPlayerModel::configureScreenshots(const QList<Screenshot>& screenshots)
{
    m_frameOffsets.clear();
    m_loader.reset();
    if (!screenshots.isEmpty()) {
        m_loader = std::make_unique<TimelineReviewFrameLoader>(screenshots, targetSize(), m_deps.scale, m_deps.decoder);
        const qint64 first = screenshots.first().capturedAt;
        for (const Screenshot& screenshot : screenshots)
            m_frameOffsets.append(std::max<double>(0, double(screenshot.capturedAt - first)));
        if (screenshots.size() >= 2) {
            const double span = std::max<double>(double(screenshots.last().capturedAt - first), 1);
            m_fallbackDuration = std::max(m_fallbackDuration, span);
            m_averageFrameInterval = std::max(span / double(screenshots.size() - 1), 0.1);
        } else {
            m_averageFrameInterval = intervalFromSettings();
        }
    } else {
        m_averageFrameInterval = intervalFromSettings();
    }
    m_timeline.setDuration(effectiveDuration());
    m_currentIndex = 0;
    m_internalTime = 0;
    m_timeline.setCurrentTime(0);
    m_didReachEnd = false;
    m_media.setCurrentImage({});
    if (!m_frameOffsets.isEmpty())
        triggerFrameDecode(0, true);
}

int TimelineReviewPlayerModel::frameIndexForTime(double seconds) const
{
    if (m_frameOffsets.isEmpty())
        return 0;
    const auto after = std::upper_bound(m_frameOffsets.cbegin(), m_frameOffsets.cend(), seconds);
    if (after == m_frameOffsets.cbegin())
        return 0;
    return int(std::distance(m_frameOffsets.cbegin(), after)) - 1;
}

double TimelineReviewPlayerModel::frameOffset(int index) const
{
    if (index >= 0 && index < m_frameOffsets.size())
        return m_frameOffsets.at(index);
    return std::min(effectiveDuration(), m_averageFrameInterval * index);
}

void TimelineReviewPlayerModel::triggerFrameDecode(int index, bool updateTimelineTime)
{
    if (m_pendingFrameIndex == index)
        return;
    m_pendingFrameIndex = index;
    const int frame = std::clamp(index, 0, std::max(0, frameCount() - 1));
    const int request = ++m_frameRequestId;
    const int stride = step();
    if (!m_loader)
        return;
    m_loader->cancelPending(frame, 3 * stride + 2);
    QPointer<TimelineReviewPlayerModel> self(this);
    m_loader->requestImage(frame, [self, request, frame, updateTimelineTime, stride](std::optional<QImage> image) {
        if (!self || request != self->m_frameRequestId)
            return;
        self->m_currentIndex = frame;
        self->m_pendingFrameIndex.reset();
        self->m_media.setCurrentImage(image.value_or(QImage()));
        if (updateTimelineTime) {
            self->m_internalTime = self->frameOffset(frame);
            self->m_timeline.setCurrentTime(self->m_internalTime);
        }
        if (self->m_loader)
            self->m_loader->prefetch(frame, 1, stride);
    });
}

void TimelineReviewPlayerModel::setActive(bool active)
{
    if (!active)
        return;
    m_shouldPlayWhenReady = true;
    play();
}

void TimelineReviewPlayerModel::play()
{
    if (m_frameOffsets.isEmpty())
        return;
    if (m_didReachEnd) {
        m_didReachEnd = false;
        seek(0, false);
    }
    m_timeline.setPlaying(true);
    m_lastDisplayTimestamp.reset();
}

void TimelineReviewPlayerModel::pause()
{
    m_timeline.setPlaying(false);
    m_lastDisplayTimestamp.reset();
}

void TimelineReviewPlayerModel::togglePlay()
{
    if (m_didReachEnd)
        seek(0, true);
    else if (m_timeline.isPlaying())
        pause();
    else
        play();
}

void TimelineReviewPlayerModel::reset()
{
    ++m_sourceRequestId;
    ++m_frameRequestId;
    m_loader.reset();
    m_frameOffsets.clear();
    m_currentIndex = 0;
    m_media.setCurrentImage({});
    m_internalTime = 0;
    m_timeline.setCurrentTime(0);
    m_timeline.setDuration(1);
    m_timeline.setPlaying(false);
    m_didReachEnd = false;
    m_shouldPlayWhenReady = false;
    m_currentActivityId.reset();
    m_pendingFrameIndex.reset();
    m_lastDisplayTimestamp.reset();
    m_lastFrameDisplayTime = 0;
    m_fallbackDuration = 1;
}

void TimelineReviewPlayerModel::seek(double seconds, std::optional<bool> resume)
{
    if (m_frameOffsets.isEmpty())
        return;
    const double duration = effectiveDuration();
    const double t = std::clamp(seconds, 0.0, duration);
    const double timeline = m_frameOffsets.last();
    m_didReachEnd = t >= std::max(std::max(timeline, m_fallbackDuration) - 0.01, 0.0);
    m_internalTime = t;
    m_timeline.setCurrentTime(t);
    const int frame = frameIndexForTime(t);
    const double clock = now();
    if (resume || decodeIntervalPassed(clock, m_lastFrameDisplayTime)) {
        m_lastFrameDisplayTime = clock;
        triggerFrameDecode(frame, false);
        if (resume) {
            if (*resume) {
                play();
            } else {
                m_timeline.setPlaying(false);
            }
        }
    }
    m_lastDisplayTimestamp.reset();
}

void TimelineReviewPlayerModel::cycleSpeed()
{
    m_speed = TimelineReviewSpeed::next(m_speed);
    TimelineReviewSpeed::save(m_deps.settings, m_speed);
    m_timeline.setSpeedLabel(TimelineReviewSpeed::label(m_speed));
}

void TimelineReviewPlayerModel::displayTick()
{
    const double clock = now();
    handleDisplayTick(clock, clock);
}

void TimelineReviewPlayerModel::handleDisplayTick(double timestamp, double targetTimestamp)
{
    if (!m_timeline.isPlaying() || frameCount() < 2) {
        m_lastDisplayTimestamp.reset();
        return;
    }
    const double previous = m_lastDisplayTimestamp.value_or(timestamp);
    const double current = std::max(targetTimestamp, timestamp);
    m_lastDisplayTimestamp = current;
    const double delta = std::clamp(current - previous, 0.0, 0.1);
    if (delta == 0)
        return;
    const double duration = effectiveDuration();
    const double t = std::min(m_internalTime + delta * std::max(m_speed * 20, 1.0), duration);
    m_internalTime = t;
    m_timeline.setCurrentTime(t);
    const int frame = frameIndexForTime(t);
    if (frame != m_currentIndex && decodeIntervalPassed(current, m_lastFrameDisplayTime)) {
        m_lastFrameDisplayTime = current;
        triggerFrameDecode(frame, false);
    }
    if (t >= duration) {
        m_didReachEnd = true;
        m_timeline.setPlaying(false);
        m_timeline.setCurrentTime(duration);
    }
}
