#include "App/AppState.h"
#include "Core/AI/LLMService.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenRecorder.h"
#include "Core/Recording/StorageManager.h"
#include "Platform/CriticalAlert.h"
#include "Platform/ScreenCapturer.h"
#include "Platform/SessionEvents.h"
#include "Platform/SettingsStore.h"
#include "Platform/UnixSignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setQuitOnLastWindowClosed(false);

    CriticalAlert::setPresenter([](const CriticalAlert::Alert& alert) {
        QMessageBox box(QMessageBox::Critical, alert.message, alert.message);
        box.setInformativeText(alert.informativeText);
        box.addButton(alert.buttonTitle, QMessageBox::AcceptRole);
        box.exec();
    });

    // The storage opens, checks and migrates the database on first access.
    StorageManager& storage = StorageManager::shared();

    AppState& appState = AppState::shared();
    // The saved preference decides whether recording starts.
    appState.setShouldPersist(false);
    appState.setIsRecording(SettingsStore::standard().boolValue(AppState::recordingKey(), false));
    appState.setShouldPersist(true);

    const auto capturer = ScreenCapturer::createDefault();
    ScreenRecorder::Dependencies deps;
    deps.capturer = capturer.get();
    deps.frameStore = &FrameStore::shared();
    deps.settings = &SettingsStore::standard();
    deps.appState = &appState;
    deps.postPermissionNotice = [](const QString& reason) {
        qWarning("[ScreenRecorder] Screen capture is not available (%s)", qPrintable(reason));
    };
    ScreenRecorder recorder(deps, true);
    SessionEvents* sessionEvents = SessionEvents::createDefault(&app);
    recorder.connectSessionEvents(sessionEvents);
    auto screensChanged = [&recorder] { recorder.handleScreenParametersChanged(); };
    QObject::connect(&app, &QGuiApplication::screenAdded, &app, screensChanged);
    QObject::connect(&app, &QGuiApplication::screenRemoved, &app, screensChanged);
    QObject::connect(&app, &QGuiApplication::primaryScreenChanged, &app, screensChanged);

    // Captures become cards: the analysis job starts two seconds after launch.
    LLMService::installSharedProviderFactory(std::make_shared<StandardTimelineProviderFactory>());
    QTimer::singleShot(2000, &app, [] { AnalysisManager::shared().startAnalysisJob(); });

    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &app, &QCoreApplication::quit);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&storage] {
        FrameStore::shared().finishCurrentSegment();
        storage.checkpoint(CheckpointMode::Truncate);
    });

    return app.exec();
}
