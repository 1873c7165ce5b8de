#include "Views/Focus/FlowOverlayModel.h"

#include "Platform/Clock.h"

#include <QCursor>
#include <cmath>
#include <utility>

FlowOverlayModel::FlowOverlayModel(FlowSessionMirror& mirror, const Clock& clock, FlowCreaturePlayer& creature,
                                   QObject* parent)
    : QObject(parent), m_mirror(mirror), m_clock(clock), m_creature(creature)
{
    connect(&m_creature, &FlowCreaturePlayer::clipChanged, this, &FlowOverlayModel::creatureChanged);
    connect(&m_creature, &FlowCreaturePlayer::frameChanged, this, &FlowOverlayModel::creatureFrameChanged);
    connect(&m_mirror, &FlowSessionMirror::overlayVariantChanged, this, &FlowOverlayModel::creatureChanged);
    connect(&m_mirror, &FlowSessionMirror::overlayChanged, this, &FlowOverlayModel::presentationChanged);
    connect(&m_mirror, &FlowSessionMirror::overlayVariantChanged, this, &FlowOverlayModel::changed);
    connect(&m_mirror, &FlowSessionMirror::snapshotChanged, this, &FlowOverlayModel::countdownChanged);
    // The countdown ticks only while the break card is up.
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &FlowOverlayModel::countdownChanged);
    // What is up when the overlay is first made enters as from nothing.
    if (!m_mirror.overlay().isHidden())
        presentationChanged();
}

void FlowOverlayModel::presentationChanged()
{
    // Equal values are announced too; only a different one closes the reveal.
    if (!(m_mirror.overlay() == m_shown)) {
        const FlowOverlayPresentation old = std::exchange(m_shown, m_mirror.overlay());
        m_showSnoozeOptions = false;
        m_revealed = false;
        updateCreature(old, m_shown);
    }
    if (showsBreakBubble())
        m_countdownTimer.start();
    else
        m_countdownTimer.stop();
    emit changed();
    emit countdownChanged();
}

QString FlowOverlayModel::kind() const
{
    switch (m_mirror.overlay().kind) {
    case FlowOverlayPresentation::Kind::hidden: return QStringLiteral("hidden");
    case FlowOverlayPresentation::Kind::toast: return QStringLiteral("toast");
    case FlowOverlayPresentation::Kind::nudge: return QStringLiteral("nudge");
    case FlowOverlayPresentation::Kind::onBreak: return QStringLiteral("onBreak");
    case FlowOverlayPresentation::Kind::sessionEnded: return QStringLiteral("sessionEnded");
    }
    Q_UNREACHABLE();
}

bool FlowOverlayModel::showsBubble() const
{
    switch (m_mirror.overlay().kind) {
    case FlowOverlayPresentation::Kind::toast: return true;
    case FlowOverlayPresentation::Kind::nudge:
    case FlowOverlayPresentation::Kind::sessionEnded: return m_revealed;
    default: return false;
    }
}

bool FlowOverlayModel::showsEndPills() const
{
    return m_mirror.overlay().kind == FlowOverlayPresentation::Kind::sessionEnded && m_revealed;
}

QString FlowOverlayModel::bubbleText() const
{
    if (m_mirror.overlay().kind == FlowOverlayPresentation::Kind::sessionEnded)
        return QStringLiteral("Time's up! Great work.");
    return m_mirror.overlay().message;
}

QPointF FlowOverlayModel::bubbleOffset() const
{
    const FlowNudgeVariant variant = m_mirror.overlayVariant();
    // The break card and an escalated side nudge sit raised, above the fire.
    const bool raised = showsBreakBubble() || (m_mirror.overlay().isNudge() && m_mirror.overlay().escalated);
    switch (variant) {
    case FlowNudgeVariant::side: return raised ? QPointF(310, 84) : QPointF(430, 190);
    case FlowNudgeVariant::top: return {104, 80};
    case FlowNudgeVariant::peek: return {140, 18};
    }
    Q_UNREACHABLE();
}

QRectF FlowOverlayModel::hotspotRect() const
{
    switch (m_mirror.overlayVariant()) {
    case FlowNudgeVariant::side: return {470, 150, 210, 290};
    case FlowNudgeVariant::top: return {250, 40, 260, 220};
    case FlowNudgeVariant::peek: return {260, 0, 200, 150};
    }
    Q_UNREACHABLE();
}

QPointF FlowOverlayModel::pillsOffset() const
{
    switch (m_mirror.overlayVariant()) {
    case FlowNudgeVariant::side: return {388, 262};
    case FlowNudgeVariant::top: return {104, 238};
    case FlowNudgeVariant::peek: return {140, 92};
    }
    Q_UNREACHABLE();
}

QString FlowOverlayModel::formattedCountdown(double remainingSeconds)
{
    const qint64 seconds = std::max<qint64>(static_cast<qint64>(std::trunc(remainingSeconds)), 0);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60) + QStringLiteral(" left");
}

QString FlowOverlayModel::breakCountdown() const
{
    const auto ends = m_mirror.snapshot().breakEndsAt;
    if (!ends)
        return {};
    return formattedCountdown(double(*ends) - m_clock.absoluteTime());
}

void FlowOverlayModel::reveal()
{
    if (m_revealed || m_mirror.overlay().isHidden())
        return;
    m_revealed = true;
    emit changed();
}

void FlowOverlayModel::backToWork()
{
    m_showSnoozeOptions = false;
    m_mirror.respondBackToWork();
}

void FlowOverlayModel::toggleSnoozeOptions()
{
    m_showSnoozeOptions = !m_showSnoozeOptions;
    emit changed();
}

void FlowOverlayModel::snooze(int minutes)
{
    m_showSnoozeOptions = false;
    m_mirror.snooze(minutes);
}

void FlowOverlayModel::correctMistake()
{
    m_showSnoozeOptions = false;
    m_mirror.correctMistake();
}

void FlowOverlayModel::startNewSession() { m_mirror.openFlowTab(); }

void FlowOverlayModel::done() { m_mirror.dismissOverlay(); }

void FlowOverlayModel::updateCreature(const FlowOverlayPresentation& from, const FlowOverlayPresentation& to)
{
    using Kind = FlowOverlayPresentation::Kind;
    const FlowNudgeVariant variant = m_mirror.overlayVariant();
    if (to.isHidden())
        return; // the controller plays the way out
    if (to.isNudge() && to.escalated) {
        m_creature.play(FlowCreatureClip::fireBegin, FlowCreatureClip::fireLoop);
        return;
    }
    if (to.kind == Kind::onBreak) {
        m_creature.play(FlowCreatureClip::bathBegin, FlowCreatureClip::bathLoop);
        return;
    }
    if (from.isHidden()) {
        switch (variant) {
        case FlowNudgeVariant::side: m_creature.play(FlowCreatureClip::entrance, FlowCreatureClip::waveLoop); return;
        case FlowNudgeVariant::top: m_creature.play(FlowCreatureClip::dropFromTop, FlowCreature::randomListen()); return;
        case FlowNudgeVariant::peek: m_creature.play(FlowCreatureClip::peekEnter, FlowCreatureClip::peekWaveLoop); return;
        }
    }
    switch (variant) {
    case FlowNudgeVariant::side: m_creature.ensureLoop(FlowCreatureClip::waveLoop); return;
    case FlowNudgeVariant::top: {
        const auto current = m_creature.currentClip();
        if (current != FlowCreatureClip::listen1 && current != FlowCreatureClip::listen2)
            m_creature.ensureLoop(FlowCreature::randomListen());
        return;
    }
    case FlowNudgeVariant::peek: m_creature.ensureLoop(FlowCreatureClip::peekWaveLoop); return;
    }
}

QPointF FlowOverlayModel::creatureOffset() const
{
    return m_mirror.overlayVariant() == FlowNudgeVariant::side ? QPointF(40, 56) : QPointF(40, 0);
}

QString FlowOverlayModel::creatureSource() const
{
    const auto clip = m_creature.currentClip();
    return clip ? QStringLiteral("qrc") + FlowCreature::resourcePath(*clip) : QString();
}

int FlowOverlayModel::creatureFrameCount() const
{
    const auto clip = m_creature.currentClip();
    return clip ? FlowCreature::resourceFrameCount(*clip).value_or(0) : 0;
}

QPointF FlowOverlayModel::creatureShift() const
{
    const auto clip = m_creature.currentClip();
    if (!clip)
        return {};
    // The picture is 640 wide for the 1280-unit canvas.
    return FlowCreature::canvasOffset(*clip, m_mirror.overlayVariant()) * (640.0 / FlowCreature::canvasWidth);
}

void FlowOverlayModel::pressHotspot(const QPointF& screenPoint)
{
    m_dragStart = screenPoint;
    m_dragged = false;
    emit dragPressedChanged();
    emit dragBegan();
}

void FlowOverlayModel::moveHotspot(const QPointF& screenPoint)
{
    if (!m_dragStart)
        return;
    const QPointF delta = screenPoint - *m_dragStart;
    if (std::abs(delta.x()) > 3 || std::abs(delta.y()) > 3)
        m_dragged = true;
    if (m_dragged)
        emit dragMoved(delta);
}

void FlowOverlayModel::releaseHotspot()
{
    if (m_dragged)
        emit dragEnded();
    m_dragStart.reset();
    m_dragged = false;
    emit dragPressedChanged();
}

void FlowOverlayModel::pressHotspotAtPointer() { pressHotspot(m_pointer.value_or(QPointF(QCursor::pos()))); }

void FlowOverlayModel::moveHotspotToPointer() { moveHotspot(m_pointer.value_or(QPointF(QCursor::pos()))); }
