#include "Core/Focus/FlowSessionMirror.h"

#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <cmath>

namespace {

const QString breakOverText() { return QStringLiteral("Break's over. Back to it!"); }

} // namespace

FlowSessionMirror::FlowSessionMirror(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

FlowSessionMirror::~FlowSessionMirror()
{
    for (const FlowTimers::Handle handle : {m_deadlineTimer, m_toastTimer, m_breakOverlayTimer})
        m_deps.timers.cancel(handle);
}

QDateTime FlowSessionMirror::now() const { return m_deps.clock.now(); }

void FlowSessionMirror::restore()
{
    const FlowNativeSnapshot stored = FlowNativeSnapshot::loadPersisted(m_deps.settings);
    const qint64 nowSeconds = static_cast<qint64>(std::floor(m_deps.clock.absoluteTime()));
    const bool expired = stored.phase != FlowPhase::idle && stored.sessionEndsAt && *stored.sessionEndsAt <= nowSeconds;
    m_snapshot = expired ? FlowNativeSnapshot::idle() : stored;
    emit snapshotChanged();
    armDeadlineTimer();
    if (isActive())
        m_deps.agent.start(m_snapshot);
}

void FlowSessionMirror::clearWebBridge(FlowBridgeForwarding* bridge)
{
    if (m_webBridge == bridge)
        m_webBridge = nullptr;
}

void FlowSessionMirror::storeSnapshot()
{
    m_snapshot.persist(m_deps.settings);
    emit snapshotChanged();
}

void FlowSessionMirror::apply(const FlowNativeSnapshot& snapshot)
{
    const FlowPhase previous = m_snapshot.phase;
    m_snapshot = snapshot;
    storeSnapshot();
    switch (snapshot.phase) {
    case FlowPhase::active:
        if (previous == FlowPhase::active) {
            m_deps.agent.goalsChanged(snapshot);
        } else if (previous == FlowPhase::onBreak) {
            m_deps.timers.cancel(m_breakOverlayTimer);
            m_breakOverlayTimer = 0;
            showToast(breakOverText());
            m_deps.agent.resume();
            m_deps.agent.goalsChanged(snapshot);
        } else {
            m_snoozeUntil.reset();
            m_nudgeStreak = 0;
            showToast(QStringLiteral("Your flow session starts now!"));
            m_deps.agent.start(snapshot);
            capture(QStringLiteral("flow_session_started"),
                    {{QStringLiteral("alert_style"), flowAlertStyleText(snapshot.alertStyle)},
                     {QStringLiteral("always_on"), snapshot.alwaysOn}});
        }
        break;
    case FlowPhase::onBreak:
        showBreak();
        m_deps.agent.pause();
        break;
    case FlowPhase::idle:
    case FlowPhase::ended:
        m_snoozeUntil.reset();
        m_deps.timeline.finish(now());
        m_deps.agent.stop();
        if (snapshot.phase == FlowPhase::idle)
            setOverlay(FlowOverlayPresentation::hidden());
        break;
    }
    armDeadlineTimer();
}

void FlowSessionMirror::setOverlay(const FlowOverlayPresentation& overlay)
{
    const FlowOverlayPresentation replaced = m_overlay;
    m_overlay = overlay;
    const FlowNudgeVariant variantBefore = m_overlayVariant;
    if (overlay.isNudge()) {
        if (replaced.isHidden()) {
            m_overlayVariant = currentFlowNudgeVariant(m_deps.settings);
            m_lastNudgeReply.reset();
        }
    } else if (overlay.kind == FlowOverlayPresentation::Kind::onBreak) {
        m_overlayVariant = FlowNudgeVariant::side;
    } else if (replaced.isHidden()) {
        m_overlayVariant = FlowNudgeVariant::side;
    }
    if (m_overlayVariant != variantBefore)
        emit overlayVariantChanged();
    // Every assignment is announced, also of an equal value.
    emit overlayChanged();
}

void FlowSessionMirror::setDistracted(bool distracted)
{
    if (m_isDistracted == distracted)
        return;
    m_isDistracted = distracted;
    emit isDistractedChanged();
}

void FlowSessionMirror::showToast(const QString& message, std::optional<double> seconds)
{
    const double duration = seconds.value_or(m_deps.agentSettings.toastSeconds);
    setOverlay(FlowOverlayPresentation::toast(message));
    m_deps.timers.cancel(m_toastTimer);
    m_toastTimer = m_deps.timers.schedule(duration, [this] {
        m_toastTimer = 0;
        if (m_overlay.isToast())
            setOverlay(FlowOverlayPresentation::hidden());
    });
}

void FlowSessionMirror::showBreak()
{
    m_deps.timers.cancel(m_toastTimer);
    m_toastTimer = 0;
    setOverlay(FlowOverlayPresentation::onBreak());
    m_deps.timers.cancel(m_breakOverlayTimer);
    m_breakOverlayTimer = m_deps.timers.schedule(m_deps.agentSettings.breakOverlaySeconds, [this] {
        m_breakOverlayTimer = 0;
        if (m_overlay.kind == FlowOverlayPresentation::Kind::onBreak)
            setOverlay(FlowOverlayPresentation::hidden());
    });
}

void FlowSessionMirror::armDeadlineTimer()
{
    m_deps.timers.cancel(m_deadlineTimer);
    m_deadlineTimer = 0;
    std::optional<double> earliest;
    const auto consider = [&earliest](double seconds) {
        if (!earliest || seconds < *earliest)
            earliest = seconds;
    };
    if (isActive() && m_snapshot.sessionEndsAt)
        consider(static_cast<double>(*m_snapshot.sessionEndsAt));
    if (m_snapshot.phase == FlowPhase::onBreak && m_snapshot.breakEndsAt)
        consider(static_cast<double>(*m_snapshot.breakEndsAt));
    if (m_snoozeUntil)
        consider(m_snoozeUntil->toMSecsSinceEpoch() / 1000.0);
    if (!earliest)
        return;
    const double delay = std::max(*earliest - m_deps.clock.absoluteTime(), 0.5);
    m_deadlineTimer = m_deps.timers.schedule(delay, [this] {
        m_deadlineTimer = 0;
        handleDeadline();
    });
}

void FlowSessionMirror::handleDeadline()
{
    const qint64 nowSeconds = static_cast<qint64>(std::floor(m_deps.clock.absoluteTime()));
    if (m_snoozeUntil && *m_snoozeUntil <= now()) {
        m_snoozeUntil.reset();
        if (m_isDistracted && isActive() && !isQuiet())
            nudge(QStringLiteral("Snooze is up \u2014 ready to get back to it?"));
    }
    if (isActive() && m_snapshot.sessionEndsAt && nowSeconds >= *m_snapshot.sessionEndsAt) {
        m_snapshot.phase = FlowPhase::ended;
        storeSnapshot();
        setOverlay(FlowOverlayPresentation::sessionEnded());
        m_deps.timeline.finish(now());
        m_deps.agent.stop();
        capture(QStringLiteral("flow_session_natural_end"));
    }
    if (m_snapshot.phase == FlowPhase::onBreak && m_snapshot.breakEndsAt && nowSeconds >= *m_snapshot.breakEndsAt) {
        m_snapshot.phase = FlowPhase::active;
        m_snapshot.breakEndsAt.reset();
        storeSnapshot();
        m_deps.timers.cancel(m_breakOverlayTimer);
        m_breakOverlayTimer = 0;
        showToast(breakOverText());
        m_deps.agent.resume();
    }
    armDeadlineTimer();
}

void FlowSessionMirror::nudge(const QString& message)
{
    ++m_nudgeStreak;
    setOverlay(FlowOverlayPresentation::nudge(message, m_nudgeStreak > 1));
}

void FlowSessionMirror::tellPage(const QString& event, const QVariantMap& payload)
{
    if (m_webBridge)
        m_webBridge->sendEvent(event, payload);
}

void FlowSessionMirror::capture(const QString& event, const QVariantMap& properties)
{
    if (m_deps.capture)
        m_deps.capture(event, properties);
}

void FlowSessionMirror::simulateDistraction()
{
    if (!isActive())
        return;
    capture(QStringLiteral("flow_distraction_simulated"), {{QStringLiteral("alert_style"), flowAlertStyleText(m_snapshot.alertStyle)}});
    setDistracted(true);
    tellPage(QStringLiteral("distractionSimulated"));
    if (isQuiet())
        return;
    m_snoozeUntil.reset();
    nudge(simulatedNudgeText());
    armDeadlineTimer();
}

void FlowSessionMirror::agentReportedFocusChange(bool isDistracted)
{
    if (!isActive())
        return;
    setDistracted(isDistracted);
    if (isDistracted) {
        tellPage(QStringLiteral("distractionSimulated"));
        return;
    }
    m_nudgeStreak = 0;
    tellPage(QStringLiteral("distractionEnded"));
    if (m_overlay.isNudge())
        setOverlay(FlowOverlayPresentation::hidden());
}

void FlowSessionMirror::agentNudge(const QString& message)
{
    if (!isActive() || isQuiet())
        return;
    if (m_snoozeUntil && *m_snoozeUntil > now())
        return;
    capture(QStringLiteral("flow_agent_nudge"), {{QStringLiteral("alert_style"), flowAlertStyleText(m_snapshot.alertStyle)}});
    nudge(message);
}

void FlowSessionMirror::agentPraise(const QString& message)
{
    if (!isActive() || isQuiet() || m_overlay.isNudge())
        return;
    showToast(message, m_deps.agentSettings.praiseSeconds);
}

QString FlowSessionMirror::completedGoalsText(const QList<FlowGoalTask>& tasks)
{
    if (tasks.size() == 1)
        return QStringLiteral("Checked off: ") + tasks.first().title;
    return QStringLiteral("Checked off ") + QString::number(tasks.size()) + QStringLiteral(" tasks, including ")
           + tasks.first().title;
}

void FlowSessionMirror::agentCompletedGoals(const QList<FlowGoalTask>& tasks)
{
    if (!isActive() || tasks.isEmpty())
        return;
    QStringList ids;
    for (const FlowGoalTask& task : tasks)
        ids.append(task.id);
    tellPage(QStringLiteral("tasksCompleted"), {{QStringLiteral("ids"), ids}});
    capture(QStringLiteral("flow_agent_goal_completed"), {{QStringLiteral("count"), static_cast<int>(tasks.size())}});
    if (!isQuiet() && !m_overlay.isNudge())
        showToast(completedGoalsText(tasks), m_deps.agentSettings.praiseSeconds);
}

void FlowSessionMirror::respondBackToWork()
{
    m_lastNudgeReply = FlowNudgeReply::backToWork;
    setDistracted(false);
    m_snoozeUntil.reset();
    m_nudgeStreak = 0;
    tellPage(QStringLiteral("overlayAction"), {{QStringLiteral("action"), QStringLiteral("backToWork")}});
    m_deps.agent.noteUserEvent(QStringLiteral("The user tapped \"I'll get back to work\" on your nudge."), true);
    showToast(QStringLiteral("Nice! Keep at it"));
}

void FlowSessionMirror::snooze(int minutes)
{
    m_lastNudgeReply = FlowNudgeReply::snooze;
    m_snoozeUntil = now().addSecs(qint64(minutes) * 60);
    tellPage(QStringLiteral("overlayAction"), {{QStringLiteral("action"), QStringLiteral("snooze")}, {QStringLiteral("minutes"), minutes}});
    m_deps.agent.noteUserEvent(QStringLiteral("The user snoozed your nudge for ") + QString::number(minutes)
                                   + QStringLiteral(" minutes. Do not nudge again until the snooze is over unless they switch to something new."),
                               false);
    setOverlay(FlowOverlayPresentation::hidden());
    armDeadlineTimer();
}

void FlowSessionMirror::correctMistake()
{
    m_lastNudgeReply = FlowNudgeReply::correct;
    setDistracted(false);
    m_snoozeUntil.reset();
    m_nudgeStreak = 0;
    tellPage(QStringLiteral("distractionEnded"));
    m_deps.agent.noteUserEvent(QStringLiteral("The user says your nudge was a mistake \u2014 they were on task. Trust them, and be more lenient about screens like the one that triggered it."),
                               true);
    capture(QStringLiteral("flow_agent_nudge_corrected"));
    setOverlay(FlowOverlayPresentation::hidden());
}

void FlowSessionMirror::openFlowTab()
{
    setOverlay(FlowOverlayPresentation::hidden());
    if (m_deps.showFlowTab)
        m_deps.showFlowTab();
}

void FlowSessionMirror::dismissOverlay() { setOverlay(FlowOverlayPresentation::hidden()); }
