#include "Views/Main/PausePill.h"

#include "System/AppState.h"

#include <QCoreApplication>

namespace {
const QString kPauseSource = QStringLiteral("main_app");
const QString kResumeSource = QStringLiteral("user_main_app");
} // namespace

PausePill::PausePill(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, [this] {
        if (auto action = std::exchange(m_statusTimerAction, nullptr))
            action();
    });
    m_wasPaused = m_deps.pauseManager->isPaused();
    connect(m_deps.pauseManager, &PauseManager::changed, this, &PausePill::handlePauseChanged);
    connect(m_deps.appState, &AppState::isRecordingChanged, this, &PausePill::handleExternalRecordingChange);
}

QString PausePill::phaseName() const
{
    switch (m_phase) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::menu: return QStringLiteral("menu");
    case Phase::paused: return QStringLiteral("paused");
    }
    return {};
}

qreal PausePill::pillWidth() const
{
    switch (m_phase) {
    case Phase::idle: return 73;
    case Phase::menu: return 250;
    case Phase::paused: return 84;
    }
    return 73;
}

RecordingControlMode PausePill::controlMode() const
{
    return RecordingControl::currentMode(*m_deps.appState, *m_deps.pauseManager);
}

QString PausePill::formatRemaining(std::optional<int> remainingSeconds)
{
    if (!remainingSeconds || *remainingSeconds <= 0)
        return QStringLiteral("∞");
    return QStringLiteral("%1:%2")
        .arg(*remainingSeconds / 60, 2, 10, QLatin1Char('0'))
        .arg(*remainingSeconds % 60, 2, 10, QLatin1Char('0'));
}

QString PausePill::formattedRemaining() const
{
    return formatRemaining(m_deps.pauseManager->remainingSeconds());
}

QString PausePill::statusText() const
{
    if (m_deps.pauseManager->isPausedIndefinitely())
        return QCoreApplication::translate("PausePill", "Ombrix paused indefinitely");
    return QCoreApplication::translate("PausePill", "Ombrix paused for %1").arg(formattedRemaining());
}

PauseDuration PausePill::chipDuration(int index)
{
    static const PauseDuration durations[] = {PauseDuration::indefinite, PauseDuration::hour1,
                                              PauseDuration::minutes30, PauseDuration::minutes15};
    return durations[qBound(0, index, 3)];
}

QVariantList PausePill::chips() const
{
    return {QVariantMap{{QStringLiteral("label"), QStringLiteral("∞")}, {QStringLiteral("isInf"), true},
                        {QStringLiteral("accessibleName"), QCoreApplication::translate("PausePill", "Pause indefinitely")}},
            QVariantMap{{QStringLiteral("label"), QCoreApplication::translate("PausePill", "1 Hour")},
                        {QStringLiteral("isInf"), false},
                        {QStringLiteral("accessibleName"), QCoreApplication::translate("PausePill", "Pause for 1 hour")}},
            QVariantMap{{QStringLiteral("label"), QCoreApplication::translate("PausePill", "30 Mins")},
                        {QStringLiteral("isInf"), false},
                        {QStringLiteral("accessibleName"), QCoreApplication::translate("PausePill", "Pause for 30 minutes")}},
            QVariantMap{{QStringLiteral("label"), QCoreApplication::translate("PausePill", "15 Mins")},
                        {QStringLiteral("isInf"), false},
                        {QStringLiteral("accessibleName"), QCoreApplication::translate("PausePill", "Pause for 15 minutes")}}};
}

QString PausePill::accessibleName() const
{
    return m_phase == Phase::paused ? QCoreApplication::translate("PausePill", "Resume")
                                    : QCoreApplication::translate("PausePill", "Pause");
}

void PausePill::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void PausePill::setStatus(bool presented, bool shown)
{
    if (m_isStatusPresented == presented && m_isStatusShown == shown)
        return;
    m_isStatusPresented = presented;
    m_isStatusShown = shown;
    emit statusChanged();
}

void PausePill::tap()
{
    tapInPhase();
    // A resume or a start can be refused (no screen-capture access): the
    // pause or the stop is still in force, and the pill says so.
    if (m_phase == Phase::idle && controlMode().kind != RecordingControlMode::Case::active)
        transitionToResumePill(m_deps.pauseManager->isPaused());
}

void PausePill::tapInPhase()
{
    const RecordingControlMode::Case mode = controlMode().kind;
    switch (m_phase) {
    case Phase::idle:
        if (mode == RecordingControlMode::Case::stopped) {
            setPhase(Phase::idle);
            m_deps.startRecording(kResumeSource);
            hideStatusText();
        } else {
            setPhase(Phase::menu);
        }
        return;
    case Phase::menu:
        setPhase(Phase::idle);
        return;
    case Phase::paused:
        if (mode == RecordingControlMode::Case::pausedTimed || mode == RecordingControlMode::Case::pausedIndefinite) {
            setPhase(Phase::idle);
            m_deps.pauseManager->resume(kResumeSource);
            hideStatusText();
        } else if (mode == RecordingControlMode::Case::active) {
            setPhase(Phase::menu);
        } else {
            setPhase(Phase::idle);
            m_deps.startRecording(kResumeSource);
            hideStatusText();
        }
        return;
    }
}

bool PausePill::dismissMenu()
{
    if (m_phase != Phase::menu)
        return false;
    setPhase(Phase::idle);
    return true;
}

void PausePill::chooseChip(int index)
{
    if (m_phase != Phase::menu || index < 0 || index > 3)
        return;
    setPhase(Phase::paused);
    const PauseDuration duration = chipDuration(index);
    m_deps.pauseManager->pause(duration, kPauseSource);
}

void PausePill::appeared()
{
    switch (controlMode().kind) {
    case RecordingControlMode::Case::pausedTimed:
    case RecordingControlMode::Case::pausedIndefinite:
        setResumePillState(true);
        if (m_deps.pauseManager->isPausedIndefinitely())
            scheduleStatusAutoHide(3000);
        break;
    case RecordingControlMode::Case::active:
        break;
    case RecordingControlMode::Case::stopped:
        setResumePillState(false);
        break;
    }
}

void PausePill::disappeared()
{
    m_statusTimer.stop();
    m_statusTimerAction = nullptr;
}

void PausePill::handleExternalRecordingChange()
{
    if (m_deps.pauseManager->isPaused())
        return;
    const bool active = controlMode().kind == RecordingControlMode::Case::active;
    if (m_phase == Phase::paused && active) {
        setPhase(Phase::idle);
        hideStatusText();
    } else if (m_phase != Phase::paused && !active) {
        transitionToResumePill(false);
    }
}

void PausePill::handlePauseChanged()
{
    const bool paused = m_deps.pauseManager->isPaused();
    const bool wasPaused = std::exchange(m_wasPaused, paused);
    // Every second of a timed pause: the countdown moves.
    emit statusTextChanged();
    if (paused == wasPaused)
        return;
    if (paused) {
        transitionToResumePill(true);
    } else if (m_phase == Phase::paused) {
        if (controlMode().kind == RecordingControlMode::Case::stopped) {
            setResumePillState(false);
        } else {
            setPhase(Phase::idle);
            hideStatusText();
        }
    }
}

void PausePill::setResumePillState(bool showStatusText)
{
    setPhase(Phase::paused);
    if (showStatusText) {
        setStatus(true, true);
    } else {
        m_statusTimer.stop();
        m_statusTimerAction = nullptr;
        setStatus(false, false);
    }
}

void PausePill::transitionToResumePill(bool showStatusText)
{
    setPhase(Phase::paused);
    if (showStatusText) {
        presentStatusText(m_deps.pauseManager->isPausedIndefinitely(), 350);
    } else {
        m_statusTimer.stop();
        m_statusTimerAction = nullptr;
        setStatus(false, false);
    }
}

void PausePill::presentStatusText(bool autoHide, int delayMs)
{
    m_statusTimer.stop();
    m_statusTimerAction = nullptr;
    setStatus(true, true);
    if (autoHide)
        scheduleStatusAutoHide(delayMs + 3000);
}

void PausePill::hideStatusText()
{
    m_statusTimer.stop();
    m_statusTimerAction = nullptr;
    if (!m_isStatusPresented)
        return;
    setStatus(true, false);
    // Out of the layout once it has faded.
    m_statusTimerAction = [this] { setStatus(false, false); };
    m_statusTimer.start(240);
}

void PausePill::scheduleStatusAutoHide(int afterMs)
{
    m_statusTimer.stop();
    m_statusTimerAction = [this] { hideStatusText(); };
    m_statusTimer.start(afterMs);
}
