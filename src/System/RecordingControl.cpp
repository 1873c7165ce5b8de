#include "System/RecordingControl.h"

#include "System/AppState.h"
#include "System/ScreenRecordingPermissionNotice.h"
#include "Platform/Logging.h"
#include "Platform/ScreenCapturer.h"
#include "System/PauseManager.h"

RecordingControl::RecordingControl(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

RecordingControl& RecordingControl::shared()
{
    static RecordingControl* control = new RecordingControl({
        &AppState::shared(),
        &PauseManager::shared(),
        [] {
            const auto capturer = ScreenCapturer::createDefault();
            return capturer->access() == ScreenCapturer::Access::Granted && !capturer->displays().isEmpty();
        },
        &ScreenRecordingPermissionNotice::post,
    });
    return *control;
}

void RecordingControl::installShared(Dependencies dependencies)
{
    shared().m_deps = std::move(dependencies);
}

QString recordingControlModeName(const RecordingControlMode& mode)
{
    switch (mode.kind) {
    case RecordingControlMode::Case::active: return QStringLiteral("active");
    case RecordingControlMode::Case::pausedTimed: return QStringLiteral("pausedTimed");
    case RecordingControlMode::Case::pausedIndefinite: return QStringLiteral("pausedIndefinite");
    case RecordingControlMode::Case::stopped: break;
    }
    return QStringLiteral("stopped");
}

RecordingControlMode recordingControlModeFromName(const QString& name)
{
    if (name == QLatin1String("pausedTimed"))
        return RecordingControlMode::pausedTimed({});
    if (name == QLatin1String("pausedIndefinite"))
        return RecordingControlMode::pausedIndefinite();
    if (name == QLatin1String("stopped"))
        return RecordingControlMode::stopped();
    return RecordingControlMode::active();
}

RecordingControlMode RecordingControl::currentMode(const AppState& appState, const PauseManager& pauseManager)
{
    if (appState.isRecording())
        return RecordingControlMode::active();
    if (const auto endTime = pauseManager.pauseEndTime())
        return RecordingControlMode::pausedTimed(*endTime);
    if (pauseManager.isPausedIndefinitely())
        return RecordingControlMode::pausedIndefinite();
    return RecordingControlMode::stopped();
}

void RecordingControl::start(const QString& reason)
{
    if (!m_deps.hasScreenCapturePermission()) {
        qCInfo(lcRecording).noquote() << QStringLiteral("[RecordingControl] Screen recording permission not granted; start ignored");
        m_deps.postPermissionNotice(QStringLiteral("recording_control_start"));
        return;
    }
    m_deps.pauseManager->clearPauseState();
    m_deps.appState->setRecording(true, reason, true);
}

bool RecordingControl::keepForNextLaunch(bool recording)
{
    m_deps.pauseManager->clearPauseState();
    const bool kept = m_deps.appState->keepPreference(recording);
    if (!recording && m_deps.forgetCaptureConsent)
        m_deps.forgetCaptureConsent();
    return kept;
}

void RecordingControl::stop(const QString& reason)
{
    m_deps.pauseManager->clearPauseState();
    m_deps.appState->setRecording(false, reason, true);
    if (m_deps.forgetCaptureConsent)
        m_deps.forgetCaptureConsent();
}
