#include "Core/Focus/FlowCreature.h"

#include <QImageReader>
#include <QRandomGenerator>

#include <array>
#include <utility>

namespace {

struct ClipInfo {
    const char* name;
    FlowCreatureAnchor anchor;
};

constexpr std::array<ClipInfo, FlowCreature::clipCount> clips{{
    {"flow_entrance", FlowCreatureAnchor::side},
    {"flow_wave_loop", FlowCreatureAnchor::side},
    {"flow_side_to_full", FlowCreatureAnchor::side},
    {"flow_exit_wave1", FlowCreatureAnchor::side},
    {"flow_exit_wave2", FlowCreatureAnchor::side},
    {"flow_exit_move1", FlowCreatureAnchor::side},
    {"flow_exit_move2", FlowCreatureAnchor::side},
    {"flow_listen1", FlowCreatureAnchor::listen},
    {"flow_listen2", FlowCreatureAnchor::listen},
    {"flow_exit_plane", FlowCreatureAnchor::listen},
    {"flow_fire_begin", FlowCreatureAnchor::listen},
    {"flow_fire_loop", FlowCreatureAnchor::listen},
    {"flow_fire_end", FlowCreatureAnchor::listen},
    {"flow_drop_from_top", FlowCreatureAnchor::drop},
    {"flow_exit_copter", FlowCreatureAnchor::drop},
    {"flow_peek_enter", FlowCreatureAnchor::peek},
    {"flow_peek_wave_loop", FlowCreatureAnchor::peek},
    {"flow_peek_exit", FlowCreatureAnchor::peek},
    {"flow_bath_begin", FlowCreatureAnchor::bath},
    {"flow_bath_loop", FlowCreatureAnchor::bath},
    {"flow_bath_end", FlowCreatureAnchor::bath},
}};

} // namespace

namespace FlowCreature {

QString name(FlowCreatureClip clip) { return QString::fromLatin1(clips[size_t(clip)].name); }

std::optional<FlowCreatureClip> clipNamed(const QString& name)
{
    for (size_t index = 0; index < clips.size(); ++index)
        if (name == QLatin1String(clips[index].name))
            return FlowCreatureClip(index);
    return std::nullopt;
}

FlowCreatureAnchor anchor(FlowCreatureClip clip) { return clips[size_t(clip)].anchor; }

QPointF anchorPoint(FlowCreatureAnchor anchor)
{
    switch (anchor) {
    case FlowCreatureAnchor::side: return {1280, 512};
    case FlowCreatureAnchor::drop: return {671, 447};
    case FlowCreatureAnchor::listen: return {990, 527};
    case FlowCreatureAnchor::peek: return {636, 0};
    case FlowCreatureAnchor::bath: return {0, 0};
    }
    Q_UNREACHABLE();
}

QPointF canvasOffset(FlowCreatureClip clip, FlowNudgeVariant variant)
{
    if (variant != FlowNudgeVariant::top || anchor(clip) != FlowCreatureAnchor::listen)
        return {0, 0};
    return anchorPoint(FlowCreatureAnchor::drop) - anchorPoint(FlowCreatureAnchor::listen);
}

QString resourcePath(FlowCreatureClip clip) { return QStringLiteral(":/ombrix/creature/") + name(clip) + QStringLiteral(".png"); }

std::optional<int> resourceFrameCount(FlowCreatureClip clip)
{
    QImageReader reader(resourcePath(clip));
    const QSize size = reader.size();
    if (!size.isValid() || size.height() != frameHeight || size.width() < frameWidth)
        return std::nullopt;
    return size.width() / frameWidth;
}

FlowCreatureClip randomListen()
{
    return QRandomGenerator::system()->bounded(2) ? FlowCreatureClip::listen2 : FlowCreatureClip::listen1;
}

FlowCreatureClip randomExit()
{
    static constexpr FlowCreatureClip exits[] = {FlowCreatureClip::exitWave1, FlowCreatureClip::exitWave2,
                                                 FlowCreatureClip::exitMove1, FlowCreatureClip::exitMove2};
    return exits[QRandomGenerator::system()->bounded(4)];
}

} // namespace FlowCreature

FlowCreaturePlayer::FlowCreaturePlayer(FlowTimers& timers, FrameCounts frames, QObject* parent)
    : QObject(parent), m_timers(timers), m_frames(std::move(frames))
{
}

void FlowCreaturePlayer::setCurrent(std::optional<FlowCreatureClip> clip)
{
    const bool changed = m_currentClip != clip;
    m_currentClip = clip;
    if (changed)
        emit clipChanged();
}

void FlowCreaturePlayer::startQueue(FlowCreatureClip clip)
{
    m_timers.cancel(m_frameTimer);
    m_frameTimer = 0;
    m_queue.clear();
    if (!m_frames(clip)) {
        auto completion = std::exchange(m_onceCompletion, nullptr);
        setCurrent(std::nullopt);
        if (completion)
            completion();
        return;
    }
    m_frame = 0;
    setCurrent(clip);
    emit frameChanged();
    enqueue(clip);
    scheduleFrame();
}

void FlowCreaturePlayer::enqueue(FlowCreatureClip clip)
{
    if (m_frames(clip))
        m_queue.append(clip);
}

void FlowCreaturePlayer::play(FlowCreatureClip clip, std::optional<FlowCreatureClip> loop)
{
    ++m_playGeneration;
    m_onceCompletion = nullptr;
    m_loopClip = loop;
    startQueue(clip);
    if (loop && !m_queue.isEmpty())
        enqueue(*loop);
}

void FlowCreaturePlayer::ensureLoop(FlowCreatureClip clip)
{
    if (m_currentClip == clip || m_loopClip == clip)
        return;
    play(clip, clip);
}

void FlowCreaturePlayer::playOnce(FlowCreatureClip clip, std::function<void()> completion)
{
    m_loopClip.reset();
    m_onceCompletion = std::move(completion);
    const quint64 generation = ++m_playGeneration;
    startQueue(clip);
    // The end of a clip that is never reported still completes.
    m_timers.cancel(m_fallbackTimer);
    m_fallbackTimer = m_timers.schedule(onceFallbackSeconds, [this, generation] {
        m_fallbackTimer = 0;
        if (m_playGeneration != generation || !m_onceCompletion)
            return;
        std::exchange(m_onceCompletion, nullptr)();
    });
}

void FlowCreaturePlayer::scheduleFrame()
{
    m_frameTimer = m_timers.schedule(1.0 / FlowCreature::framesPerSecond, [this] {
        m_frameTimer = 0;
        nextFrame();
    });
}

void FlowCreaturePlayer::nextFrame()
{
    if (m_queue.isEmpty())
        return;
    const int frames = m_frames(m_queue.first()).value_or(0);
    if (m_frame + 1 < frames) {
        ++m_frame;
        emit frameChanged();
        scheduleFrame();
        return;
    }
    const quint64 generation = m_playGeneration;
    itemEnded();
    if (generation != m_playGeneration)
        return; // the completion started another clip
    // The queue moves on to the next clip; an empty queue keeps the last frame.
    m_queue.removeFirst();
    if (m_queue.isEmpty())
        return;
    m_frame = 0;
    currentItemChanged();
    emit frameChanged();
    scheduleFrame();
}

void FlowCreaturePlayer::itemEnded()
{
    if (!m_onceCompletion || m_queue.size() > 1)
        return;
    std::exchange(m_onceCompletion, nullptr)();
}

void FlowCreaturePlayer::currentItemChanged()
{
    const FlowCreatureClip clip = m_queue.first();
    setCurrent(clip);
    // The loop goes on by queueing its next copy while this one plays.
    if (m_loopClip == clip && m_queue.size() <= 1)
        enqueue(clip);
}
