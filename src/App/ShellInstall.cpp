#include "App/ShellInstall.h"

#include "Platform/Logging.h"
#include "App/AppCommands.h"
#include "App/AppDeepLinkRouter.h"
#include "App/AppDelegate.h"
#include "App/AppProcess.h"
#include "App/AppRootController.h"
#include "App/AppScene.h"
#include "App/AppShellServices.h"
#include "App/FocusMode.h"
#include "App/MainWindowController.h"
#include "App/OmbrixApp.h"
#include "Core/Analysis/AnalysisManager.h"
#include "Core/Recording/RecordingInstall.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/DesktopAppearance.h"
#include "Platform/DisplayLoss.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignals.h"
#include "System/AppBuild.h"
#include "System/AppState.h"
#include "System/CrashRunMarker.h"
#include "System/PauseManager.h"
#include "System/ProcessCPUMonitor.h"
#include "System/UpdaterManager.h"
#include "Views/Main/MainView.h"
#include "Views/Main/PendingNotificationNavigation.h"

#include <QEvent>
#include <QGuiApplication>

std::unique_ptr<AppDelegate> installDelegate(const DelegateInstallServices& services)
{
    AppDelegate::Dependencies deps;
    deps.settings = &services.settings;
    deps.appState = &services.appState;
    deps.analytics = &services.analytics;
    deps.cpuMonitor = &ProcessCPUMonitor::shared();
    deps.pauseManager = &PauseManager::shared();
    deps.services = &services.services;
    deps.clock = &Clock::system();
    deps.bundle = {services.build.buildNumber, services.build.version, services.build.analyticsKey,
                   services.build.analyticsHost};
    deps.screenCapturePreflight = services.recording.capturePermittedOrAsked;
    deps.shareableContentAvailable = services.recording.contentReadable;
    deps.systemPrefersDark = [&appearance = services.appearance] { return appearance.isDark(); };
    deps.makeRecorder = services.recording.makeRecorder;
    deps.startAnalysisJob = [] { AnalysisManager::shared().startAnalysisJob(); };
    deps.stopBackgroundWork = [] { ApplicationQuit::cancelWork(); };
    deps.postPermissionNotice = services.recording.postPermissionNotice;
    deps.finishRecording = services.recording.finishRecording;
    deps.checkpointDatabase = [&storage = services.storage] { storage.checkpoint(CheckpointMode::Truncate); };
    deps.hideApplication = [&ui = services.ui] { ui.hideApplication(); };
    deps.hasTrayHost = [&shell = services.services] { return shell.hasTrayHost(); };
    deps.exitEventLoop = [] { QCoreApplication::exit(0); };
    return std::make_unique<AppDelegate>(deps);
}

void installDeepLinks(SingleInstance& instance, AppDelegate& delegate)
{
    // The launch's links, after those an earlier run took and never
    // followed; the instance keeps each on the disk until it is followed.
    delegate.setWhenUrlsFollowed([&instance] { instance.argumentsFollowed(); });
    QList<QUrl> urls;
    for (const QStringList& arguments : instance.takeLaunchArguments())
        urls += AppDeepLinkRouter::deepLinks(arguments);
    delegate.openUrls(urls);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate, [&delegate](const QStringList& args) {
        const QList<QUrl> urls = AppDeepLinkRouter::deepLinks(args);
        if (urls.isEmpty())
            MainWindowController::shared().showMainWindow(); // launched again: bring the window back
        else
            delegate.openUrls(urls);
    });
    // Once the quit is asked for, a later launch is not taken: it starts in
    // this instance's place once this one has gone, and carries out its own
    // links then. The links of launches taken just before, that the quit
    // came before following, are kept for the next launch.
    instance.refuseLaunchesWhen(ApplicationQuit::wasRequested);
    delegate.setUrlsLeftAtTheQuit([&instance] {
        QList<QUrl> urls;
        for (const QStringList& arguments : instance.argumentsLeftAtTheQuit())
            urls += AppDeepLinkRouter::deepLinks(arguments);
        return urls;
    });
    if (!instance.listen())
        qCWarning(lcApp, "[SingleInstance] Not accepting later launches: %s", qPrintable(instance.errorString()));
}

namespace {

// Once the quit has been asked for, no timer of the GUI thread fires: what
// was only scheduled (a job's delayed start, a prompt, a periodic check, a
// reload) does not start. The quit is taken in the middle of a pass of the
// event loop, and ending the loop ends it only after that pass: without this,
// every timer that came due meanwhile (a start that held the thread for
// seconds on a busy processor leaves many) would fire after the quit's
// steps, with nothing left to hand its work to.
class TimersStopAtTheQuit final : public QObject {
public:
    using QObject::QObject;

protected:
    // An application's event filter sees the events of the GUI thread's
    // objects only.
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::Timer && ApplicationQuit::wasRequested();
    }
};

} // namespace

void installTermination(UnixSignals& unixSignals, QGuiApplication& app, AppDelegate& delegate)
{
    app.installEventFilter(new TimersStopAtTheQuit(&app));
    const auto quit = [&delegate] {
        delegate.sessionWillEnd();
        delegate.requestQuit();
    };
    const QMetaObject::Connection requests =
        QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &delegate, quit);
    // One that came already (an event loop of the start, a dialog's, may have
    // delivered it to nobody) is acted on as soon as the main loop runs.
    if (unixSignals.quitRequested())
        QMetaObject::invokeMethod(&delegate, quit, Qt::QueuedConnection);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate] { delegate.sessionWillEnd(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate, requests] {
        // A loop that runs on the way out (a wait for a worker) does not end
        // early for another request.
        QObject::disconnect(requests);
        delegate.applicationWillTerminate();
        ApplicationQuit::finishOrderlySteps();
    });
}

void endInOrderWhenTheDisplayGoes(AppDelegate& delegate, CrashRunMarker& runMarker)
{
    DisplayLoss::setHandler([&delegate, &runMarker] {
        qCWarning(lcApp, "[Quit] The display has gone: ending the run");
        // The quit's deadline, ready since the run began, with the display's status.
        ApplicationQuit::setDeadlineStatus(kDisplayLostStatus);
        ApplicationQuit::request();
        delegate.applicationWillTerminate();
        ApplicationQuit::finishOrderlySteps();
        AppProcess::endRun(runMarker, kDisplayLostStatus);
        // Nothing of the window is taken down: it has no display left.
        AppProcess::endProcess(kDisplayLostStatus);
    });
}

std::function<void()> quitCompletely(AppDelegate& delegate)
{
    return [&delegate] {
        AppDelegate::setAllowTermination(true);
        delegate.requestQuit();
    };
}

ShellScene installShellScene(const ShellSceneServices& services)
{
    ShellScene shell;
    shell.reveal = std::make_unique<LaunchRevealController>();
    shell.scene = std::make_unique<AppScene>(services.settings, services.appState, *shell.reveal);
    AppScene& scene = *shell.scene;
    SystemAppearanceObserver& appearance = services.appearance;
    scene.setSystemPrefersDark(appearance.isDark());
    QObject::connect(&appearance, &SystemAppearanceObserver::colorSchemeChanged, &scene,
                     [&scene, &appearance] { scene.setSystemPrefersDark(appearance.isDark()); });
    OmbrixApp& ui = services.ui;
    UpdaterManager& updater = services.updater;
    shell.commands = std::make_unique<AppCommands>(AppCommands::Dependencies{
        services.settings, quitCompletely(services.delegate), [&ui] { ui.showMainWindow(); },
        [&updater] { updater.checkForUpdates(true); }, [&focus = services.focus] { focus.simulateDistraction(); },
        [&updater] { updater.showDownloadedUpdate(); }});
    AppCommands& commands = *shell.commands;
    QObject::connect(&updater, &UpdaterManager::checkFinished, &commands,
                     [&updater, &commands, &ui](bool interactive, const QString& status, bool updateAvailable) {
                         if (!interactive)
                             return;
                         ui.showMainWindow();
                         commands.presentUpdateResult(status, updateAvailable, updater.downloadFolder());
                     });
    return shell;
}

void followApplicationActivation(QGuiApplication& app, LaunchRevealController& reveal, AppRootController& rootView,
                                 MainView& mainView)
{
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app, [&](Qt::ApplicationState state) {
        // A window that becomes active as the quit is taken reloads nothing.
        if (state == Qt::ApplicationActive && !ApplicationQuit::wasRequested()) {
            reveal.applicationBecameActive();
            rootView.applicationBecameActive();
            mainView.handleAppDidBecomeActive();
        }
    });
}

void publishShell(OmbrixApp& ui, const ShellScene& shell, SystemAppearanceObserver& appearance,
                  AppRootController& rootView, AppState& appState, AppDelegate& delegate)
{
    ui.followAppearance(shell.scene.get(), &appearance);
    ui.setContextObject(QStringLiteral("scene"), shell.scene.get());
    ui.setContextObject(QStringLiteral("commands"), shell.commands.get());
    ui.setContextObject(QStringLiteral("reveal"), shell.reveal.get());
    ui.setContextObject(QStringLiteral("rootView"), &rootView);
    ui.setContextObject(QStringLiteral("appState"), &appState);
    ui.setContextObject(QStringLiteral("shell"), &delegate);
}
