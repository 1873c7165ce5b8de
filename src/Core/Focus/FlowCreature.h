#pragma once

#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowTimers.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

// The overlay creature's clips. Each is a strip of frames side by side in
// the resource ":/ombrix/creature/<name>.png" (made by tools/make_creature_clips).
enum class FlowCreatureClip {
    entrance, waveLoop, sideToFull, exitWave1, exitWave2, exitMove1, exitMove2,
    listen1, listen2, exitPlane, fireBegin, fireLoop, fireEnd,
    dropFromTop, exitCopter, peekEnter, peekWaveLoop, peekExit,
    bathBegin, bathLoop, bathEnd,
};

// Where the creature stands in a clip's picture, in a canvas 1280 units wide.
enum class FlowCreatureAnchor { side, drop, listen, peek, bath };

namespace FlowCreature {

inline constexpr int clipCount = 21;
inline constexpr double canvasWidth = 1280;
inline constexpr double canvasHeight = 768;
// Size of one frame in the strips, and how many are shown a second.
inline constexpr int frameWidth = 320;
inline constexpr int frameHeight = 192;
inline constexpr double framesPerSecond = 12;

QString name(FlowCreatureClip clip);
std::optional<FlowCreatureClip> clipNamed(const QString& name);
FlowCreatureAnchor anchor(FlowCreatureClip clip);
QPointF anchorPoint(FlowCreatureAnchor anchor);
// In the top placement the listening clips are moved so that they stand
// where the dropping clips do; everything else is drawn where it is.
QPointF canvasOffset(FlowCreatureClip clip, FlowNudgeVariant variant);
QString resourcePath(FlowCreatureClip clip);
// Frames in the clip's strip, or nothing when its resource is missing.
std::optional<int> resourceFrameCount(FlowCreatureClip clip);
FlowCreatureClip randomListen();
FlowCreatureClip randomExit();

} // namespace FlowCreature

// The one player of the creature's clips: a queue of clips played frame by
// frame, one clip once or a clip then another looping without a gap, telling
// its views which clip and frame are on screen.
class FlowCreaturePlayer : public QObject {
    Q_OBJECT
public:
    using FrameCounts = std::function<std::optional<int>(FlowCreatureClip)>;
    // `frames` gives a clip's frame count, nothing for a missing clip.
    FlowCreaturePlayer(FlowTimers& timers, FrameCounts frames = FlowCreature::resourceFrameCount, QObject* parent = nullptr);

    // Plays `clip`, then keeps `loop` looping; a waiting once-completion is dropped.
    void play(FlowCreatureClip clip, std::optional<FlowCreatureClip> loop);
    // Nothing when `clip` is on screen or already the loop; else play(clip, clip).
    void ensureLoop(FlowCreatureClip clip);
    // Plays `clip` once and calls `completion` when it ends, or 10 s after it
    // started at the latest; a later play request drops the completion.
    void playOnce(FlowCreatureClip clip, std::function<void()> completion);

    std::optional<FlowCreatureClip> currentClip() const { return m_currentClip; }
    std::optional<FlowCreatureClip> loopClip() const { return m_loopClip; }
    int frame() const { return m_frame; }
    // Clips waiting behind the one on screen, the one on screen first.
    QList<FlowCreatureClip> queue() const { return m_queue; }

    static constexpr double onceFallbackSeconds = 10;

signals:
    void clipChanged();
    void frameChanged();

private:
    void startQueue(FlowCreatureClip clip);
    void enqueue(FlowCreatureClip clip);
    void scheduleFrame();
    void nextFrame();
    void itemEnded();
    void currentItemChanged();
    void setCurrent(std::optional<FlowCreatureClip> clip);

    FlowTimers& m_timers;
    FrameCounts m_frames;
    QList<FlowCreatureClip> m_queue;
    std::optional<FlowCreatureClip> m_currentClip;
    std::optional<FlowCreatureClip> m_loopClip;
    std::function<void()> m_onceCompletion;
    quint64 m_playGeneration = 0;
    int m_frame = 0;
    FlowTimers::Handle m_frameTimer = 0;
    FlowTimers::Handle m_fallbackTimer = 0;
};
