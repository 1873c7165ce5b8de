#include "Views/Focus/FlowOverlayModel.h"

#include "Platform/Clock.h"

#include <cmath>

FlowOverlayModel::FlowOverlayModel(FlowSessionMirror& mirror, const Clock& clock, QObject* parent)
    : QObject(parent), m_mirror(mirror), m_clock(clock), m_shown(mirror.overlay())
{
    connect(&m_mirror, &FlowSessionMirror::overlayChanged, this, &FlowOverlayModel::presentationChanged);
    connect(&m_mirror, &FlowSessionMirror::overlayVariantChanged, this, &FlowOverlayModel::changed);
    connect(&m_mirror, &FlowSessionMirror::snapshotChanged, this, &FlowOverlayModel::countdownChanged);
    // The countdown ticks only while the break card is up.
    m_countdownTimer.setInterval(1000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &FlowOverlayModel::countdownChanged);
}

void FlowOverlayModel::presentationChanged()
{
    // Equal values are announced too; only a different one closes the reveal.
    if (!(m_mirror.overlay() == m_shown)) {
        m_shown = m_mirror.overlay();
        m_showSnoozeOptions = false;
        m_revealed = false;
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
