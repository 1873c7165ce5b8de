#include "Core/Recording/RecordingInstall.h"

#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Platform/ScreenCapturer.h"
#include "Platform/SessionEvents.h"
#include "System/AppState.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "System/ScreenRecordingPermissionNotice.h"

#include <QGuiApplication>
#include <QThreadPool>

RecordingServices installRecording(const RecordingInstallServices& services)
{
    RecordingServices recording;
    recording.capturer = ScreenCapturer::createDefault();
    ScreenCapturer* capturer = recording.capturer.get();
    recording.capturePermitted = [capturer] { return capturer->access() == ScreenCapturer::Access::Granted; };
    recording.capturePermittedOrAsked = [capturer] {
        const auto access = capturer->access();
        return access == ScreenCapturer::Access::Granted || access == ScreenCapturer::Access::NeedsPermission;
    };
    recording.contentReadable = [capturer] {
        return capturer->access() == ScreenCapturer::Access::NeedsPermission || !capturer->displays().isEmpty();
    };
    recording.captureStartable = [permittedOrAsked = recording.capturePermittedOrAsked,
                                  readable = recording.contentReadable] { return permittedOrAsked() && readable(); };
    const auto postNotice = [](const QString& reason) { ScreenRecordingPermissionNotice::post(reason); };
    recording.postPermissionNotice = postNotice;
    RecordingControl::installShared(
        {services.appState, &PauseManager::shared(), recording.captureStartable, postNotice,
         [capturer] { QThreadPool::globalInstance()->start([capturer] { capturer->forgetConsent(); }); }});
    PauseManager::installScreenCaptureCheck(recording.captureStartable, postNotice);

    SessionEvents* sessionEvents = SessionEvents::createDefault(services.application);
    PauseManager::shared().connectSessionEvents(sessionEvents);
    recording.sessionEvents = sessionEvents;
    recording.makeRecorder = [services, capturer, sessionEvents, postNotice]() -> std::unique_ptr<QObject> {
        ScreenRecorder::Dependencies recorderDeps;
        recorderDeps.capturer = capturer;
        recorderDeps.frameStore = &FrameStore::shared();
        recorderDeps.settings = services.settings;
        recorderDeps.appState = services.appState;
        recorderDeps.postPermissionNotice = postNotice;
        auto recorder = std::make_unique<ScreenRecorder>(recorderDeps, true);
        recorder->connectSessionEvents(sessionEvents);
        recorder->followScreens(services.application);
        return recorder;
    };
    recording.finishRecording = [] { FrameStore::shared().finishCurrentSegment(); };
    return recording;
}
